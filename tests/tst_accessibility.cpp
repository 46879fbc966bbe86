#include "app/MainForm.h"
#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "model/SettingFacts.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextDocumentFragment>

namespace
{

QAccessibleInterface *Accessible(QObject *object)
{
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

// The objects of the labels a reader relates to the control as its label.
QList<QObject *> LabelsOf(QAccessibleInterface *control)
{
    QList<QObject *> labels;
    for (const auto &[label, relation] : control->relations(QAccessible::Label))
        labels << label->object();
    return labels;
}

// A text a reader would speak as written: no markup and no entity.
bool Plain(const QString &text)
{
    static const QRegularExpression entity(QStringLiteral("&[#A-Za-z0-9]+;"));
    return !text.contains(QLatin1Char('<')) && !entity.match(text).hasMatch();
}

// No tag of the rich text that tooltips and labels take, and no entity; a
// list item's own text such as "Code + <CR><LF>" is no tag.
bool FreeOfMarkup(const QString &text)
{
    static const QRegularExpression markup(
        QStringLiteral(
            "</?(p|b|i|u|br|a|span|div|font|nobr|qt|html|body|table|tr|td)\\b|&[#A-Za-z0-9]+;"),
        QRegularExpression::CaseInsensitiveOption);
    return !markup.match(text).hasMatch();
}

} // namespace

// The window as a screen reader and a user without a mouse meet it.
class AccessibilityTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    std::unique_ptr<SimulatedDevice> device;

    QWidget *Named(const QString &name) { return window->findChild<QWidget *>(name); }

private slots:
    void init()
    {
        InitWindowFixture(MessageWindows::Fail);
        firmwareOfferSuppressed = true;
    }
    void cleanup()
    {
        CleanupWindowFixture();
        device.reset();
    }

    void memoryControlIsNamedByItsCaption_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("isList");
        for (const MemoryControl &control : MainWindowMemoryControls())
            QTest::newRow(qPrintable(control.name))
                << control.name << SettingCaption(control.labelText) << !control.parsed.isEdit;
    }
    void memoryControlIsNamedByItsCaption()
    {
        QFETCH(QString, control);
        QFETCH(QString, caption);
        QFETCH(bool, isList);
        NewWindow();
        QWidget *widget = Named(control);
        QVERIFY(widget);
        QAccessibleInterface *iface = Accessible(widget);
        QVERIFY(iface);

        QCOMPARE(iface->text(QAccessible::Name), caption);
        QCOMPARE(iface->role(), isList ? QAccessible::ComboBox : QAccessible::EditableText);

        // The facts as the tooltip tells them after the caption, without its
        // markup; an item's own text (such as "Code + <CR><LF>") as written.
        const SettingFacts facts = DescribeSetting(*MemoryControlNamed(control));
        const QString description = iface->text(QAccessible::Description);
        QStringList tooltipLines = QTextDocumentFragment::fromHtml(SettingTooltip(facts))
                                       .toPlainText()
                                       .replace(QChar::Nbsp, QLatin1Char(' '))
                                       .split(QLatin1Char('\n'));
        QCOMPARE(tooltipLines.takeFirst(), caption);
        QCOMPARE(description.split(QLatin1Char('\n')), tooltipLines);
        QString withoutItems = description;
        for (const QString &item : facts.items)
            withoutItems.remove(item);
        QVERIFY2(Plain(withoutItems), qPrintable(description));
        QVERIFY(description.contains("Factory default: " + facts.factoryDefault + "\n"));

        // The label beside it is its label, the one of its memories.
        const QList<QObject *> labels = LabelsOf(iface);
        QCOMPARE(labels.size(), 1);
        auto *label = qobject_cast<QLabel *>(labels.first());
        QVERIFY(label);
        QVERIFY(ParseMemoryLabelName(label->objectName()).isLabel);
        QCOMPARE(SettingCaption(label->text()), caption);
    }

    // A list is named by its caption whichever item it shows.
    void listKeepsItsNameWhenItsChoiceChanges()
    {
        NewWindow();
        auto *list = window->findChild<QComboBox *>("MemList000");
        QAccessibleInterface *iface = Accessible(list);
        const QString caption = iface->text(QAccessible::Name);
        list->setCurrentIndex((list->currentIndex() + 1) % list->count());
        QCOMPARE(iface->text(QAccessible::Name), caption);
        QCOMPARE(iface->text(QAccessible::Value), list->currentText());
    }

    void otherControlsAreNamed_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("series") << "SeriesEdit"
                                << "Current Series"
                                << "SeriesLabel";
        QTest::newRow("port list") << "ComPortComboBox"
                                   << "COM Port"
                                   << "COMPortLabel";
        QTest::newRow("legend") << "MarksLegend"
                                << "Legend of the marks" << QString();
        QTest::newRow("status line") << "StatusLine"
                                     << "Status" << QString();
    }
    void otherControlsAreNamed()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, label);
        NewWindow();
        QAccessibleInterface *iface = Accessible(Named(control));
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
        if (!label.isEmpty())
            QCOMPARE(LabelsOf(iface), QList<QObject *>{Named(label)});
    }

    // Nothing in the window hands a reader markup for a name or description.
    void everyTextIsPlain()
    {
        NewWindow();
        ShowWindow();
        QList<QAccessibleInterface *> pending{Accessible(window.get())};
        int seen = 0;
        while (!pending.isEmpty()) {
            QAccessibleInterface *iface = pending.takeFirst();
            ++seen;
            for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description}) {
                const QString text = iface->text(kind);
                QVERIFY2(FreeOfMarkup(text),
                         qPrintable(QString::number(iface->role()) + " " +
                                    (iface->object() ? iface->object()->objectName() : QString()) +
                                    ": " + text));
            }
            for (int child = 0; child < iface->childCount(); ++child)
                if (QAccessibleInterface *inner = iface->child(child))
                    pending << inner;
        }
        QVERIFY(seen > MainWindowMemoryControls().size());
    }

    // The status line says all that it shows, and the port list what it is
    // for.
    void statusLineTellsTheResult()
    {
        device = std::make_unique<SimulatedDevice>();
        QVERIFY2(device->Started(), qPrintable(device->StartError()));
        ShowWindowOnUnit();
        auto *status = window->findChild<QLabel *>("StatusLine");
        QAccessibleInterface *iface = Accessible(status);
        QCOMPARE(iface->text(QAccessible::Description), window->StatusText());

        window->GetButtonClick();

        // The whole line, though the window shows only what fits.
        const QString text = iface->text(QAccessible::Description);
        QVERIFY2(QRegularExpression("^ttyUSB0  \u00b7  .*  \u00b7  KOV 4f  \u00b7  Read "
                                    "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]$")
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        QCOMPARE(iface->text(QAccessible::Name), QString("Status"));
        QCOMPARE(iface->text(QAccessible::Value), text);
        QCOMPARE(iface->role(), QAccessible::StatusBar);

        // A reader finds it among the window's parts.
        QAccessibleInterface *windowIface = Accessible(window.get());
        QVERIFY(windowIface->indexOfChild(iface) >= 0);
        QCOMPARE(windowIface->child(windowIface->indexOfChild(iface)), iface);
        QCOMPARE(iface->parent(), windowIface);

        // The port list is named by its caption while it shows a port.
        QAccessibleInterface *ports = Accessible(List("ComPortComboBox"));
        QCOMPARE(ports->text(QAccessible::Value), QString("ttyUSB0"));
        QCOMPARE(ports->text(QAccessible::Name), QString("COM Port"));
    }

    // Ctrl+Tab and Ctrl+Shift+Tab go from page to page with the focus on a
    // control of the page.
    void ctrlTabMovesBetweenPages()
    {
        NewWindow();
        ShowWindow();
        auto *pages = window->findChild<QTabWidget *>("PageControl1");
        QWidget *list = Named("MemList000");
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(pages->currentIndex(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(pages->currentWidget()->objectName(), QString("USBPage"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(pages->currentWidget()->objectName(), QString("RS232Page"));
    }
};

RURE4_TEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
