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
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace
{

// A drop-down list as a reader sees it, named by the name it was given. Qt's
// own names a list on Linux by the item it shows, which leaves a reader with
// "9600" and no word of what the value is for.
class NamedListAccessible : public QAccessibleWidget
{
public:
    explicit NamedListAccessible(QComboBox *list) : QAccessibleWidget(list, QAccessible::ComboBox)
    {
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

private:
    QComboBox *List() const { return static_cast<QComboBox *>(object()); }
};

QAccessibleInterface *NamedListFactory(const QString &className, QObject *object)
{
    auto *list = qobject_cast<QComboBox *>(object);
    if (className == QLatin1String("QComboBox") && list && !list->accessibleName().isEmpty())
        return new NamedListAccessible(list);
    return nullptr;
}

// A list named after a reader met it first (as one does while the window is
// built) is met anew.
void NameList(QComboBox *list, const QString &name)
{
    list->setAccessibleName(name);
    QAccessibleInterface *met = QAccessible::queryAccessibleInterface(list);
    if (met && !dynamic_cast<NamedListAccessible *>(met))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(met));
}

} // namespace

void TMain::DescribeForScreenReaders()
{
    QAccessible::installFactory(NamedListFactory);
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
    }

    statusLine->setAccessibleName(tr("Status"));
    statusLine->setAccessibleDescription(StatusText());
}

void TMain::ExposeStatus(const QString &text)
{
    // The line shown may be cut short; a reader gets all of it.
    statusLine->setAccessibleDescription(text);
}

void TMain::AnnounceStatus()
{
    // A reader told that the status line's description changed reads the new
    // one; it is sent for every finished action, even one whose result reads
    // as the one before.
    QAccessibleEvent changed(statusLine, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}
