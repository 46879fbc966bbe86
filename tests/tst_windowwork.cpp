#include "app/CompareForm.h"
#include "app/MainForm.h"
#include "link/ComPort.h"
#include "model/MemoryControls.h"
#include "support/SimulatedDevices.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace
{

QByteArray SettingsFile(const QList<QByteArray> &lines)
{
    QByteArray text = "[RURe4 SETTINGS FILES]\r\n";
    for (const QByteArray &line : lines)
        text += line + "\r\n";
    return text;
}

// What a tooltip or a label in automatic format shows of a text: Qt reads
// it as rich text when it might be some.
QString Rendered(const QString &text)
{
    QTextDocument document;
    if (Qt::mightBeRichText(text))
        document.setHtml(text);
    else
        document.setPlainText(text);
    return document.toPlainText();
}

QString Rendered(const QLabel *label)
{
    if (label->textFormat() == Qt::PlainText)
        return label->text();
    if (label->textFormat() == Qt::RichText) {
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    return Rendered(label->text());
}

} // namespace

// The window keeps the technician's work and the unit's identity: Undo and
// Redo lose no edit, the keys do what their letters say, the marks and the
// selection belong to a unit by its serial number, the title says whether
// the window differs from its file, and texts from devices and files are
// shown as they are.
class WindowWorkTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    QTemporaryDir folder;

    void Start(const Units &units = Units{{}})
    {
        ShowWindowOnSimulatedUnits(units);
        QCOMPARE(window->ComPort->Port(), SimulatedDevices::PortName(0));
    }

    QComboBox *Selector() { return List("ComPortComboBox"); }

    // Chooses a port in the selector as the user does.
    void ChoosePort(int index)
    {
        Selector()->setCurrentIndex(index);
        emit Selector()->activated(index);
        QCOMPARE(window->ComPort->Port(), Selector()->itemText(index));
    }

    TCompareForm *OpenCompare()
    {
        Action("CompareMenuItem")->trigger();
        auto *form = window->findChild<TCompareForm *>("CompareForm");
        if (form && !QTest::qWaitFor([form] { return form->isVisible(); }))
            return nullptr;
        return form;
    }

    QString WriteFile(const QString &name, const QByteArray &contents)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(contents);
        return path;
    }

    void SaveAs(const QString &path)
    {
        QFileDialog *dialog = window->SettingsSaveDialog;
        QTimer::singleShot(0, dialog, [dialog, path] {
            if (!QTest::qWaitFor([dialog] { return dialog->isVisible(); }))
                return;
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window->SaveSettingsClick();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
    }

    QString Title() const { return window->windowTitle(); }

private slots:
    void initTestCase() { QVERIFY(folder.isValid()); }
    void init()
    {
        InitWindowFixture(MessageWindows::Record);
        firmwareOfferSuppressed = true;
    }
    void cleanup() { CleanupWindowFixture(); }

    // A choice still in its list when Undo or Redo is asked for is stored
    // first, as a step of its own: Undo takes it back, Redo brings it again,
    // and the whole-window step before it stays.
    void undoKeepsTheChoiceInProgress_data()
    {
        QTest::addColumn<bool>("takeOver");
        QTest::newRow("after Get") << false;
        QTest::newRow("after a Compare take-over") << true;
    }
    void undoKeepsTheChoiceInProgress()
    {
        QFETCH(bool, takeOver);
        Start();
        devices->SetMemory(0, 6, 30); // Separator Character
        Click("GetButton");
        QCOMPARE(Edit("MemEdit006")->text(), QString("30"));
        if (takeOver) {
            devices->SetMemory(0, 15, 9);
            TCompareForm *form = OpenCompare();
            QVERIFY(form);
            QVERIFY(form->CompareWithUnit());
            form->ChooseAll(true);
            form->TakeChosenValues();
            form->close();
            QCOMPARE(Edit("MemEdit015")->text(), QString("9"));
        }
        const MemoryImage before = settingsImage;

        QComboBox *baud = List("MemList000");
        baud->setFocus();
        QTRY_VERIFY(baud->hasFocus());
        QTest::keyClick(baud, Qt::Key_Down);
        QTest::keyClick(baud, Qt::Key_Down);
        QCOMPARE(baud->currentText(), QString("38400"));

        QTest::keyClick(baud, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(baud->currentText(), QString("9600"));
        QCOMPARE(settingsImage[0], 3);
        // The step before the choice is still in place.
        QCOMPARE(Edit("MemEdit006")->text(), QString("30"));
        QCOMPARE(Edit("MemEdit015")->text(), QString(takeOver ? "9" : "3"));
        QVERIFY(settingsImage == before);

        QTest::keyClick(baud, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(baud->currentText(), QString("38400"));
        QCOMPARE(settingsImage[0], 5);
        QCOMPARE(Edit("MemEdit006")->text(), QString("30"));

        // Leaving the list stores nothing new: the choice is one step.
        Button("GetButton")->setFocus();
        QTRY_VERIFY(!baud->hasFocus());
        QTest::keyClick(baud, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(baud->currentText(), QString("9600"));
        QCOMPARE(Edit("MemEdit006")->text(), QString("30"));
        QCOMPARE(messages.size(), 0);
    }

    // A value typed into an edit box and a choice in a list, each left as
    // the user leaves them, are steps of their own.
    void eachEditIsAStep()
    {
        Start();
        Enter("MemEdit014", "7");
        QComboBox *parity = List("MemList001");
        parity->setFocus();
        QTRY_VERIFY(parity->hasFocus());
        parity->setCurrentIndex(0);
        Button("GetButton")->setFocus();
        QTRY_VERIFY(!parity->hasFocus());
        QCOMPARE(settingsImage[1], 0);

        QCOMPARE(Action("UndoMenuItem")->text(), QString("&Undo Change Parity"));
        Action("UndoMenuItem")->trigger();
        QCOMPARE(parity->currentIndex(), 2);
        QCOMPARE(Edit("MemEdit014")->text(), QString("7"));
        QCOMPARE(Action("UndoMenuItem")->text(), QString("&Undo Change Start Data Character"));
        Action("UndoMenuItem")->trigger();
        QCOMPARE(Edit("MemEdit014")->text(), QString::number(defaultImage[14]));
        QCOMPARE(settingsImage[14], defaultImage[14]);
        Action("RedoMenuItem")->trigger();
        Action("RedoMenuItem")->trigger();
        QCOMPARE(Edit("MemEdit014")->text(), QString("7"));
        QCOMPARE(parity->currentIndex(), 0);
        QCOMPARE(settingsImage[1], 0);
    }

    // Every Alt+letter of the main window does what its caption marks.
    void mnemonics_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button"); // clicked, or empty
        QTest::addColumn<QString>("menu");   // opened, or empty
        QTest::addColumn<QString>("focused");
        QTest::newRow("Alt+E") << int(Qt::Key_E) << "GetSeriesButton"
                               << ""
                               << "";
        QTest::newRow("Alt+G") << int(Qt::Key_G) << "GetButton"
                               << ""
                               << "";
        QTest::newRow("Alt+S") << int(Qt::Key_S) << "SendButton"
                               << ""
                               << "";
        QTest::newRow("Alt+O") << int(Qt::Key_O) << ""
                               << ""
                               << "ComPortComboBox";
        QTest::newRow("Alt+F") << int(Qt::Key_F) << ""
                               << "MainMenu"
                               << "";
        QTest::newRow("Alt+D") << int(Qt::Key_D) << ""
                               << "EditMenu"
                               << "";
        QTest::newRow("Alt+H") << int(Qt::Key_H) << ""
                               << "HelpMenu"
                               << "";
    }
    void mnemonics()
    {
        QFETCH(int, key);
        QFETCH(QString, button);
        QFETCH(QString, menu);
        QFETCH(QString, focused);
        Start();
        QList<std::shared_ptr<QSignalSpy>> clicks;
        const QStringList buttons{"GetSeriesButton", "GetButton", "SendButton", "ResetButton"};
        for (const QString &name : buttons)
            clicks << std::make_shared<QSignalSpy>(Button(qPrintable(name)), &QPushButton::clicked);
        Edit("MemEdit004")->setFocus();
        QTRY_VERIFY(Edit("MemEdit004")->hasFocus());

        QTest::keyClick(Edit("MemEdit004"), Qt::Key(key), Qt::AltModifier);

        // A button's mnemonic clicks it after a short press shown.
        if (!button.isEmpty())
            QTRY_COMPARE(clicks.at(buttons.indexOf(button))->count(), 1);
        for (int index = 0; index < buttons.size(); ++index)
            QCOMPARE(clicks.at(index)->count(), buttons.at(index) == button ? 1 : 0);
        for (QAction *item : window->menuBar()->actions()) {
            QMenu *each = item->menu();
            QVERIFY(each);
            if (each->objectName() == menu)
                QTRY_VERIFY(each->isVisible());
            else
                QVERIFY2(!each->isVisible(), qPrintable(each->objectName()));
        }
        if (!focused.isEmpty())
            QCOMPARE(QApplication::focusWidget(), window->findChild<QWidget *>(focused));
        if (auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            open->close();
        QCOMPARE(window->findChild<QMenu *>("EditMenu")->title(), QString("E&dit"));
    }

    // The marks against the unit are against the unit on the chosen port:
    // its own last read, or none before it was read.
    void marksBelongToTheUnit()
    {
        Start(Units{{}, {}});
        devices->SetMemory(1, 0, 5); // Baud Rate of the second unit
        Click("GetButton");
        Enter("MemEdit014", "7");
        QCOMPARE(Tinted(), QStringList{"MemEdit014"});

        auto *legend = window->findChild<QLabel *>("UnitMarkLabel");
        QCOMPARE(legend->text(), QString("differs from the unit as last read or sent"));
        ChoosePort(1);
        QCOMPARE(Tinted(), QStringList());
        // Nothing is known of this unit: the legend says no tint means
        // nothing, in words rather than greyed.
        QCOMPARE(legend->text(), QString("differs from the unit (not read yet)"));
        QVERIFY(legend->isEnabled());
        Click("GetButton");
        QCOMPARE(List("MemList000")->currentText(), QString("38400"));
        QCOMPARE(Tinted(), QStringList());
        QCOMPARE(legend->text(), QString("differs from the unit as last read or sent"));

        // Back on the first unit: against what was read from it.
        ChoosePort(0);
        QCOMPARE(Tinted(), QStringList{"MemList000"});
        ChoosePort(1);
        QCOMPARE(Tinted(), QStringList());
    }

    // A unit unplugged in the middle of a Send is selected again when it
    // comes back, never another one meanwhile; the message to send again
    // names it.
    void unitComesBackBySerialNumber()
    {
        Start(Units{{}, {}});
        sim::Faults faults;
        faults.unplugAtMemory = 20;
        devices->SetFaults(0, faults);
        Enter("MemEdit014", "7");
        Click("SendButton");
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.at(0).message.contains("Send them again to the KOV with serial number " +
                                                 SimulatedDevices::SerialNumber(0)),
                 qPrintable(messages.at(0).message));

        window->CheckPortTimerTimer();
        QCOMPARE(Selector()->count(), 1);
        QCOMPARE(Selector()->currentIndex(), -1);
        QCOMPARE(window->ComPort->Port(), QString());
        QVERIFY(!Button("SendButton")->isEnabled());
        QVERIFY2(window->StatusText().contains(SimulatedDevices::SerialNumber(0)),
                 qPrintable(window->StatusText()));

        devices->SetFaults(0, sim::Faults());
        QVERIFY(devices->Replug(0));
        window->CheckPortTimerTimer();
        QCOMPARE(Selector()->count(), 2);
        QCOMPARE(window->ComPort->Port(), SimulatedDevices::PortName(0));
        QCOMPARE(Selector()->currentText(), SimulatedDevices::PortName(0));
        QVERIFY(Button("SendButton")->isEnabled());
        Click("SendButton");
        QCOMPARE(devices->Memories(0)[14], 7);
        QCOMPARE(devices->Memories(1)[14], defaultImage[14]);
    }

    // The title's mark says whether the window differs from the file it
    // names.
    void titleMarkIsAgainstTheFile()
    {
        Start();
        const QString siteA = folder.filePath("site-a.rure4");
        SaveAs(siteA);
        QCOMPARE(Title(), QString("KOV Series 4 - site-a.rure4[*]"));
        QVERIFY(!window->isWindowModified());
        Enter("MemEdit014", "7");
        Click("SendButton");
        QCOMPARE(devices->Memories(0)[14], 7);
        QCOMPARE(Title(), QString("KOV Series 4 - site-a.rure4[*]"));
        QVERIFY(window->isWindowModified());
        Enter("MemEdit014", QString::number(defaultImage[14]));
        QVERIFY(!window->isWindowModified());
    }

    // Undo and Redo bring the file's name back with its values.
    void undoBringsBackTheFileName()
    {
        Start();
        const QString siteA = WriteFile("site-a.rure4", SettingsFile({"Memory004 = 40"}));
        const QString siteB = WriteFile("site-b.rure4", SettingsFile({"Memory004 = 50"}));
        window->LoadSettingsFromFile(siteA);
        window->LoadSettingsFromFile(siteB);
        QCOMPARE(Title(), QString("KOV Series 4 - site-b.rure4[*]"));
        Enter("MemEdit005", "12");
        QVERIFY(window->isWindowModified());
        QAction *recent = window->findChild<QMenu *>("RecentFilesMenu")->actions().value(1);
        QVERIFY(recent);
        QVERIFY(recent->text().endsWith("site-a.rure4"));
        recent->trigger();
        QCOMPARE(Title(), QString("KOV Series 4 - site-a.rure4[*]"));
        QCOMPARE(Edit("MemEdit004")->text(), QString("40"));
        QVERIFY(!window->isWindowModified());

        Action("UndoMenuItem")->trigger();
        QCOMPARE(Edit("MemEdit004")->text(), QString("50"));
        QCOMPARE(Edit("MemEdit005")->text(), QString("12"));
        QCOMPARE(Title(), QString("KOV Series 4 - site-b.rure4[*]"));
        QVERIFY(window->isWindowModified());
        Action("UndoMenuItem")->trigger();
        QCOMPARE(Edit("MemEdit005")->text(), QString("3"));
        QCOMPARE(Title(), QString("KOV Series 4 - site-b.rure4[*]"));
        QVERIFY(!window->isWindowModified());
        Action("RedoMenuItem")->trigger();
        Action("RedoMenuItem")->trigger();
        QCOMPARE(Edit("MemEdit004")->text(), QString("40"));
        QCOMPARE(Title(), QString("KOV Series 4 - site-a.rure4[*]"));
        QVERIFY(!window->isWindowModified());
    }

    // A serial number and a file name are shown as they are, never as
    // markup.
    void textsFromOutsideAreShownAsTheyAre()
    {
        const QString serial = "<h1>INJECTED</h1>";
        SimulatedDevices::Unit unit;
        unit.serial = serial;
        Start(Units{unit});
        auto *status = window->findChild<QLabel *>("StatusLine");
        QVERIFY2(Rendered(status->toolTip()).contains(serial), qPrintable(status->toolTip()));

        const QString file = WriteFile("<h1>site.rure4", SettingsFile({"Memory004 = 40"}));
        window->LoadSettingsFromFile(file);
        QAction *recent = window->findChild<QMenu *>("RecentFilesMenu")->actions().value(0);
        QVERIFY(recent);
        QVERIFY2(Rendered(recent->toolTip()).contains("<h1>site.rure4"),
                 qPrintable(recent->toolTip()));

        Enter("MemEdit004", "41");
        TCompareForm *form = OpenCompare();
        QVERIFY(form);
        QVERIFY(form->CompareWithFile(file));
        QCOMPARE(form->List()->headerItem()->text(3), QString("<h1>site.rure4"));
        const QString summary = Rendered(form->findChild<QLabel *>("CompareSummary"));
        QVERIFY2(summary.contains("<h1>site.rure4"), qPrintable(summary));
        form->close();
    }
};

RURE4_TEST_MAIN(WindowWorkTest)
#include "tst_windowwork.moc"
