#include "widgets/FocusTracker.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenuBar>
#include <QWidget>

bool FocusMovesWithinWindow(const QEvent *event)
{
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
           reason != Qt::MenuBarFocusReason;
}

FocusTracker::FocusTracker(Handler enter, Handler exit)
    : enter(std::move(enter)), exit(std::move(exit))
{
    // Application filters see a focus event before the control's own filters,
    // so the control left runs its exit before the one entered runs its
    // enter.
    qApp->installEventFilter(this);
}

FocusTracker::~FocusTracker()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void FocusTracker::FocusIn(QWidget *control)
{
    if (entered == control)
        return;
    if (entered)
        Leave();
    entered = control;
    if (enter)
        enter(control);
}

void FocusTracker::FocusOut(QWidget *control, const QEvent *event)
{
    if (entered == control && FocusMovesWithinWindow(event))
        Leave();
}

void FocusTracker::Leave()
{
    QWidget *left = entered;
    entered = nullptr;
    if (exit && left)
        exit(left);
}

bool FocusTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusIn || !entered || watched == entered)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // The menu bar takes the keyboard only until a menu closes.
    if (widget && widget->window() == entered->window() && !qobject_cast<QMenuBar *>(widget))
        Leave();
    return false;
}
