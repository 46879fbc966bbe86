/*
 * Shows where the settings differ from the unit's values and lets the user reach or revert them.
 * BuildTabMarks caches the tab page of each memory control, and ShowChanges counts differing and
 * unknown controls per page from that cache to draw the tab marks and tooltips. GoToSetting brings
 * a control into view and moves the helper windows off it. The context menu's reverts build a new
 * image from settingsImage and hand it to ApplyWindowChange.
 */
#include "app/MainForm.h"

#include "app/ChangesForm.h"
#include "app/CompareForm.h"
#include "app/FindSettingForm.h"
#include "dialogs/Placement.h"
#include "model/Differences.h"
#include "model/MemoryControls.h"
#include "model/SettingSearch.h"
#include "ui_MainForm.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace
{

// The mark of a page holding a changed value: a narrow bar in the room the
// tab leaves left of its caption, so that no tab grows and every caption
// stays whole. Deep orange on a light palette, amber on a dark one.
constexpr int MARK_WIDTH = 3;
constexpr int MARK_HEIGHT = 12;

QPixmap ChangedPageMark(const QPalette &palette, qreal scale)
{
    // Sized in device pixels, then told its ratio: at scale 2 the picture holds 6 by 24 pixels and
    // still draws as 3 by 12, sharp instead of stretched.
    QPixmap picture(QSize(MARK_WIDTH, MARK_HEIGHT) * scale);
    picture.setDevicePixelRatio(scale);
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    picture.fill(dark ? QColor(255, 176, 0) : QColor(224, 128, 0));
    return picture;
}

// The name is the only tie between a page and its mark: ShowChanges sets it, and both ShowChanges
// and Place look it up, so page 2 owns "ChangedPageMark2".
QString MarkName(int page)
{
    return QStringLiteral("ChangedPageMark%1").arg(page);
}

// Keeps the marks on their tabs when the tabs move (a page shown or hidden,
// the font or the scale changed).
class MarkPlacer : public QObject
{
public:
    // Owned by the tab bar it watches, so the filter lasts as long as the bar.
    explicit MarkPlacer(QTabBar *bar) : QObject(bar), bar(bar) { bar->installEventFilter(this); }

    static void Place(QTabBar *bar)
    {
        for (int page = 0; page < bar->count(); ++page) {
            auto *mark = bar->findChild<QLabel *>(MarkName(page), Qt::FindDirectChildrenOnly);
            if (!mark)
                continue;
            const QRect tab = bar->tabRect(page);
            // Centred in height: a tab from y 0 with height 30 has its centre at 14, so the mark
            // starts at 14 - 6 + 1 = 9 and leaves 9 pixels above and below.
            const QRect at(tab.left() + 1, tab.center().y() - MARK_HEIGHT / 2 + 1, MARK_WIDTH,
                           MARK_HEIGHT);
            // Place runs during the bar's paint events, and moving a mark causes more painting;
            // leaving a mark that is already right alone lets this settle.
            if (mark->geometry() != at)
                mark->setGeometry(at);
            // A hidden tab keeps its mark, unseen, ready for when the tab returns.
            mark->setVisible(bar->isTabVisible(page) && !tab.isEmpty());
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == bar && (event->type() == QEvent::Paint || event->type() == QEvent::Resize))
            Place(bar);
        // The event is only observed; returning true would keep the bar from painting itself.
        return false;
    }

private:
    QTabBar *bar;
};

} // namespace

void TMain::BuildTabMarks()
{
    // Gathered in a local list because PageOfControl answers from controlPages as soon as that has
    // an entry: filled directly, the second control would already get -1. The memory controls must
    // be in place before this runs.
    QList<int> pages;
    for (int control = 0; control < memoryControls.size(); ++control)
        pages << PageOfControl(control);
    controlPages = pages;
    new MarkPlacer(ui->PageControl1->tabBar());
}

void TMain::BuildChangeTools(QMenu *editMenu)
{
    QAction *changes = editMenu->addAction(tr("C&hanges…"), this, &TMain::ChangesClick);
    changes->setObjectName(QStringLiteral("ChangesMenuItem"));
    QAction *find = editMenu->addAction(tr("&Find Setting…"), this, &TMain::FindSettingClick);
    find->setObjectName(QStringLiteral("FindSettingMenuItem"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // From every control of the window, as Undo and Redo.
    addAction(find);

    for (QWidget *widget : std::as_const(memoryControls)) {
        if (!widget)
            continue;
        // The custom policy replaces a line edit's own menu, which is why MemoryControlMenu starts
        // from the standard one.
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this, [this, widget](QPoint at) {
            QMenu *menu = MemoryControlMenu(widget);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(widget->mapToGlobal(at));
        });
    }
}

int TMain::PageOfControl(int control) const
{
    if (!controlPages.isEmpty())
        return controlPages.value(control, -1);
    // Without the cache, climbs from the control through its parents until one is itself a page of
    // the tab widget. A null control, or one outside the tabs, gives -1.
    for (QWidget *widget = memoryControls.value(control); widget; widget = widget->parentWidget())
        if (const int page = ui->PageControl1->indexOf(widget); page >= 0)
            return page;
    return -1;
}

QString TMain::PageCaption(int page) const
{
    if (page < 0 || page >= ui->PageControl1->count())
        return QString();
    QString caption = ui->PageControl1->tabText(page);
    // A doubled ampersand is a literal one and a single one marks the shortcut key. The pairs are
    // set aside first, so "A && &B" becomes "A & B" and not "A  B".
    caption.replace(QLatin1String("&&"), QLatin1String("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}

void TMain::GoToSetting(int control)
{
    QWidget *widget = memoryControls.value(control);
    if (!widget)
        return;
    if (const int page = PageOfControl(control); page >= 0)
        ui->PageControl1->setCurrentIndex(page);
    // isHidden looks at the panel's own state, not at whether its page is on show. The handler is
    // called just for a hidden panel holding the control, which could not take the focus there.
    if (ui->AdvancedWiegandReceivePanel->isAncestorOf(widget) &&
        ui->AdvancedWiegandReceivePanel->isHidden())
        WiegandAdvancedReceiveButtonClick();
    if (ui->AdvancedWiegandTransmitPanel->isAncestorOf(widget) &&
        ui->AdvancedWiegandTransmitPanel->isHidden())
        WiegandAdvancedTransmitButtonClick();
    raise();
    activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    // On a screen too small for the window the client area scrolls.
    if (auto *scroll = qobject_cast<QScrollArea *>(centralWidget()))
        scroll->ensureWidgetVisible(widget);
    // The control stays in sight of the window that went to it.
    const QRect shownAt(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const QRect screenArea = screen()->availableGeometry();
    const QList<QWidget *> forms{findChild<TChangesForm *>(QStringLiteral("ChangesForm")),
                                 findChild<TFindSettingForm *>(QStringLiteral("FindSettingForm")),
                                 findChild<TCompareForm *>(QStringLiteral("CompareForm"))};
    for (QWidget *form : forms) {
        if (!form || !form->isVisible())
            continue;
        // Placement is reckoned with the frame, but resize takes the size without it. A 400 by 300
        // form framed as 416 by 339 has 16 by 39 taken off again before resizing, while move takes
        // the frame's corner as it is.
        const QSize frame = form->frameGeometry().size() - form->size();
        const QRect moved = MovedOffControl(screenArea, form->frameGeometry(), shownAt,
                                            form->minimumSizeHint() + frame);
        if (moved == form->frameGeometry())
            continue;
        form->resize(moved.size() - frame);
        form->move(moved.topLeft());
    }
}

void TMain::PlaceBeside(QWidget *form) const
{
    // A form already on screen stays where the user has it.
    if (form->isVisible())
        return;
    // Before it is shown a window has no frame yet: it will have this one's.
    const QSize frame = frameGeometry().size() - size();
    const QRect placed =
        PlacedBeside(screen()->availableGeometry(), frameGeometry(), form->size() + frame);
    form->resize(placed.size() - frame);
    form->move(placed.topLeft());
}

void TMain::ChangesClick()
{
    auto *form = findChild<TChangesForm *>(QStringLiteral("ChangesForm"));
    // Made on first use and owned by the main window; a form found by name is shown again.
    if (!form)
        form = new TChangesForm(this);
    form->ShowChanges();
    PlaceBeside(form);
    form->show();
    form->raise();
    form->activateWindow();
    // The keyboard starts in the list shown.
    if (QWidget *tab = form->Tabs()->currentWidget())
        if (auto *list = tab->findChild<QTreeWidget *>())
            list->setFocus(Qt::ShortcutFocusReason);
}

void TMain::FindSettingClick()
{
    auto *form = findChild<TFindSettingForm *>(QStringLiteral("FindSettingForm"));
    if (!form)
        form = new TFindSettingForm(this);
    PlaceBeside(form);
    form->show();
    form->raise();
    form->activateWindow();
    form->Text()->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing starts a new search.
    form->Text()->selectAll();
}

QMenu *TMain::MemoryControlMenu(QWidget *memoryControl)
{
    QMenu *menu = nullptr;
    if (auto *edit = qobject_cast<QLineEdit *>(memoryControl))
        menu = edit->createStandardContextMenu();
    else
        menu = new QMenu;
    // Taken down with its control.
    menu->setParent(memoryControl, menu->windowFlags());
    menu->setObjectName(QStringLiteral("MemoryControlMenu"));
    const int control = memoryControls.indexOf(memoryControl);
    if (control < 0)
        return menu;
    if (!menu->isEmpty())
        menu->addSeparator();

    const MemoryImage *unit = UnitValues();
    const bool unknown = MarksAgainstTheUnit().unknown.contains(control);
    // The order of the cases matters: the unit's image is dereferenced just in the last one, when
    // there is an image and the control's value in it is known.
    QAction *toUnit =
        menu->addAction(!unit     ? tr("Revert to unit value (not read yet)")
                        : unknown ? tr("Revert to unit value (not known)")
                                  : tr("Revert to unit value (%1)").arg(ShownText(control, *unit)),
                        this, [this, control] { RevertToUnitValue(control); });
    toUnit->setObjectName(QStringLiteral("RevertToUnitMenuItem"));
    // Enabled when the revert would change something; the null test comes first and guards the
    // dereference.
    toUnit->setEnabled(unit && !unknown && ControlDiffers(control, settingsImage, *unit));

    QAction *toDefault =
        menu->addAction(tr("Revert to factory default (%1)").arg(ShownText(control, defaultImage)),
                        this, [this, control] { RevertToDefault(control); });
    toDefault->setObjectName(QStringLiteral("RevertToDefaultMenuItem"));
    toDefault->setEnabled(ControlDiffers(control, settingsImage, defaultImage));
    return menu;
}

void TMain::RevertToUnitValue(int control)
{
    // What is typed in the control in use is its own step first.
    RunFocusedExitHandler();
    // Fetched after the exit handler and tested again here, since the menu's captions and enabled
    // states were settled when it was built.
    const MemoryImage *unit = UnitValues();
    if (!unit || control < 0 || control >= memoryControls.size() ||
        MarksAgainstTheUnit().unknown.contains(control))
        return;
    ApplyWindowChange(WithControlsTaken(settingsImage, *unit, {control}),
                      tr("Revert %1").arg(Caption(control)));
}

// Needs no unit values, so it works before the unit has been read.
void TMain::RevertToDefault(int control)
{
    RunFocusedExitHandler();
    if (control < 0 || control >= memoryControls.size())
        return;
    ApplyWindowChange(WithControlsTaken(settingsImage, defaultImage, {control}),
                      tr("Revert %1").arg(Caption(control)));
}

void TMain::ShowChanges()
{
    QTabWidget *pages = ui->PageControl1;
    // A control whose unit value is unknown counts towards its page's mark just like a differing
    // one.
    const UnitMarks marks = MarksAgainstTheUnit();
    const QList<int> counts =
        ChangesPerPage(marks.differing + marks.unknown, controlPages, pages->count());
    const QPixmap mark = ChangedPageMark(palette(), devicePixelRatioF());
    QTabBar *bar = pages->tabBar();
    for (int page = 0; page < pages->count(); ++page) {
        const int count = counts.value(page);
        // One has its own text because, with no translation loaded, %n merely inserts the number
        // and would give "1 changed settings". An empty text clears the tooltip of a page with no
        // changes left.
        const QString tip = count == 0   ? QString()
                            : count == 1 ? tr("1 changed setting")
                                         : tr("%n changed settings", nullptr, count);
        auto *shown = bar->findChild<QLabel *>(MarkName(page), Qt::FindDirectChildrenOnly);
        if (count == 0) {
            // Deleting null does nothing, so a page that had no mark needs no test.
            delete shown;
        } else {
            if (!shown) {
                shown = new QLabel(bar);
                shown->setObjectName(MarkName(page));
                // The tab under it takes the clicks and shows the tooltip.
                shown->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            // Set on kept marks too, so they follow a changed palette or scale.
            shown->setPixmap(mark);
        }
        pages->setTabToolTip(page, tip);
    }
    // A new label has neither its position nor visibility until this call, so it must follow the
    // loop.
    MarkPlacer::Place(bar);
    if (auto *form = findChild<TChangesForm *>(QStringLiteral("ChangesForm")))
        form->ShowChanges();
}
