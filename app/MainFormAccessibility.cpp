// The main window for a screen reader: every control a reader lands on has a
// name that says what it is (a memory control its caption, not the value it
// shows) and, for a setting, its facts as plain text; the status line can be
// read, and a finished device action's result is announced.

#include "app/MainForm.h"
#include "model/SettingFacts.h"
#include "ui_MainForm.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace
{

// A drop-down list as a reader sees it, named by the name it was given. Qt's
// own names a list on Linux by the item it shows, which leaves a reader with
// "9600" and no word of what the value is for. The item shown is the list's
// value and its text, all of it selected as in a list one can type into:
// what a reader speaks as a list's value, and a changed choice as the new
// text inserted.
class NamedListAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit NamedListAccessible(QComboBox *list) : QAccessibleWidget(list, QAccessible::ComboBox)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return List()->currentText();
        return QAccessibleWidget::text(kind);
    }

    // The items, as the list's popup shows them.
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(List()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == List()->view() ? 0 : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.expandable = true;
        state.expanded = List()->view()->isVisible();
        state.collapsed = !state.expanded;
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            List()->showPopup();
    }

    // The item shown, as read-only text.
    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = List()->currentText();
        startOffset = qBound(0, startOffset, int(shown.size()));
        endOffset =
            endOffset < 0 ? int(shown.size()) : qBound(startOffset, endOffset, int(shown.size()));
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(List()->currentText().size()); }
    int selectionCount() const override { return characterCount() > 0 ? 1 : 0; }
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = selectionIndex == 0 ? characterCount() : 0;
    }
    int cursorPosition() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setCursorPosition(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }

private:
    QComboBox *List() const { return static_cast<QComboBox *>(object()); }
};

const QString STATUS_LINE = QStringLiteral("StatusLine");
// The status line stands in the menu bar's corner, where a reader looking
// through the menu bar's menus never comes: it is the window's own status
// bar instead, with the whole line as its value.
class StatusLineAccessible : public QAccessibleWidget
{
public:
    explicit StatusLineAccessible(QLabel *line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return widget()->accessibleDescription();
        return QAccessibleWidget::text(kind);
    }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(widget()->window());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

// The main window, with its status line as its last child.
class MainWindowAccessible : public QAccessibleWidget
{
public:
    explicit MainWindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window)
    {
    }

    int childCount() const override { return QAccessibleWidget::childCount() + (Line() ? 1 : 0); }
    QAccessibleInterface *child(int index) const override
    {
        if (QLabel *line = Line(); line && index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(line);
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (QLabel *line = Line(); line && child && child->object() == line)
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    QLabel *Line() const { return widget()->findChild<QLabel *>(STATUS_LINE); }
};

QAccessibleInterface *WindowFactory(const QString &className, QObject *object)
{
    if (auto *list = qobject_cast<QComboBox *>(object);
        list && className == QLatin1String("QComboBox") && !list->accessibleName().isEmpty())
        return new NamedListAccessible(list);
    if (auto *line = qobject_cast<QLabel *>(object);
        line && className == QLatin1String("QLabel") && line->objectName() == STATUS_LINE)
        return new StatusLineAccessible(line);
    if (auto *window = qobject_cast<TMain *>(object);
        window && className == QLatin1String(TMain::staticMetaObject.className()))
        return new MainWindowAccessible(window);
    return nullptr;
}

// An object that a reader met before its interface was ours (as one does
// while the window is built) is met anew.
template <class Ours> void MeetAnew(QObject *object)
{
    QAccessibleInterface *met = QAccessible::queryAccessibleInterface(object);
    if (met && !dynamic_cast<Ours *>(met))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(met));
}

void NameList(QComboBox *list, const QString &name)
{
    list->setAccessibleName(name);
    MeetAnew<NamedListAccessible>(list);
    // A changed choice is told as its new text put in place of the old; not
    // as the old one's removal too, which a reader speaks as a deletion.
    QObject::connect(list, &QComboBox::currentTextChanged, list, [list](const QString &text) {
        QAccessibleTextInsertEvent shown(list, 0, text);
        QAccessible::updateAccessibility(&shown);
    });
}

} // namespace

void TMain::DescribeForScreenReaders()
{
    QAccessible::installFactory(WindowFactory);
    MeetAnew<MainWindowAccessible>(this);
    // The same facts as the captions and tooltips.
    DescribeEachMemoryControl([](QWidget *widget, const SettingFacts &facts) {
        if (auto *list = qobject_cast<QComboBox *>(widget))
            NameList(list, facts.caption);
        else
            widget->setAccessibleName(facts.caption);
        widget->setAccessibleDescription(SettingDescription(facts));
    });

    // A label names the control it stands beside: the reader relates the two.
    ui->SeriesLabel->setBuddy(ui->SeriesEdit);
    ui->SeriesEdit->setAccessibleName(SettingCaption(ui->SeriesLabel->text()));
    NameList(ui->ComPortComboBox, SettingCaption(ui->COMPortLabel->text()));

    if (auto *legend = findChild<QWidget *>(QStringLiteral("MarksLegend"))) {
        legend->setAccessibleName(tr("Legend of the marks"));
        legend->setAccessibleDescription(legend->toolTip());
        if (auto *swatch = legend->findChild<QLabel *>(QStringLiteral("UnitMarkSwatch")))
            swatch->setAccessibleName(tr("Tinted background"));
        if (auto *swatch = legend->findChild<QLabel *>(QStringLiteral("UnknownMarkSwatch")))
            swatch->setAccessibleName(tr("Grey-blue background"));
    }

    statusLine->setAccessibleName(tr("Status"));
    statusLine->setAccessibleDescription(StatusText());
    MeetAnew<StatusLineAccessible>(statusLine);
}

void TMain::ExposeStatus(const QString &text)
{
    // The line shown may be cut short; a reader gets all of it. Qt tells a
    // reader of the change (an AT-SPI description change that carries the
    // new text); an unchanged line tells nothing.
    if (statusLine->accessibleDescription() != text)
        statusLine->setAccessibleDescription(text);
}

void TMain::AnnounceResult(const QString &result)
{
    // A device action ends with the focus on its button. Filling the
    // controls tells a reader of each of them at once, and a reader that is
    // told too much at once keeps only what concerns the focus: the result
    // is the focused button's description, told after the fill, and once for
    // every finished action, even one whose result reads as the one before
    // (two in the same second). The other buttons keep no older result.
    QWidget *focused = QApplication::focusWidget();
    for (QPushButton *button :
         {ui->GetSeriesButton, ui->GetButton, ui->SendButton, ui->ResetButton}) {
        if (button != focused) {
            if (!button->accessibleDescription().isEmpty())
                button->setAccessibleDescription(QString());
            continue;
        }
        if (button->accessibleDescription() == result)
            button->setAccessibleDescription(QString());
        button->setAccessibleDescription(result);
    }
}
