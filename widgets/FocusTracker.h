#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QEvent;
class QWidget;

// Whether a focus event moves the focus between controls of the window, and
// not only because another window became active or a popup or the menu bar
// took the keyboard for a moment.
bool FocusMovesWithinWindow(const QEvent *event);

// Runs the enter and exit handlers of a group of controls of one window as
// the keyboard focus moves. The control of the group that was entered last is
// left when another control of its window receives the focus, whatever
// reason the platform gives for it (some systems deliver a click straight
// from another application as the window's activation), or when the focus
// moves within the window to no control at all. The focus going to another
// window, a popup or the menu bar and coming back to the same control leaves
// and enters nothing.
//
// The owner hands each control's focus events to FocusIn and FocusOut after
// the control has handled them; the tracker watches the rest of the
// application itself.
class FocusTracker : public QObject
{
public:
    using Handler = std::function<void(QWidget *control)>;

    // Either handler may be empty.
    FocusTracker(Handler enter, Handler exit);
    ~FocusTracker() override;

    void FocusIn(QWidget *control);
    void FocusOut(QWidget *control, const QEvent *event);

    // The control entered last and not left since; null for none.
    QWidget *Entered() const { return entered; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Leave();

    Handler enter;
    Handler exit;
    QPointer<QWidget> entered;
};
