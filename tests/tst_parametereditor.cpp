#include "app/CompareForm.h"
#include "app/MainForm.h"
#include "link/ComPort.h"
#include "model/MemoryControls.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>

#include <memory>

namespace
{

const QString UNTITLED = QStringLiteral("KOV Series 4 - untitled[*]");

QByteArray SettingsFile(const QList<QByteArray> &lines)
{
    QByteArray text = "[RURe4 SETTINGS FILES]\r\n";
    for (const QByteArray &line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

// The main window as a parameter editor, against the simulated unit: the
// marks of values that differ from the unit and from the factory defaults,
// Compare and its take-over, Edit > Undo and Redo of whole-window changes,
// and the title with the modified mark.
class ParameterEditorTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    QTemporaryDir folder;

    void Start()
    {
        ShowWindowOnSimulatedUnit('f');
        device->ClearFrames();
    }

    // The controls whose label is bold: those that differ from the factory
    // defaults.
    QStringList Bold()
    {
        QStringList names;
        for (const MemoryControl &control : MainWindowMemoryControls()) {
            auto *widget = window->findChild<QWidget *>(control.name);
            for (auto *label : window->findChildren<QLabel *>())
                if (label->buddy() == widget && label->font().bold())
                    names << control.name;
        }
        return names;
    }

    void Choose(const char *name, int item)
    {
        QComboBox *list = List(name);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        list->setCurrentIndex(item);
        Button("GetButton")->setFocus();
        QTRY_VERIFY(!list->hasFocus());
    }

    // What the controls show and settingsImage holds.
    struct WindowState {
        MemoryImage settings;
        QStringList controls;
        bool operator==(const WindowState &other) const
        {
            return settings == other.settings && controls == other.controls;
        }
    };
    WindowState State()
    {
        WindowState state{settingsImage, {}};
        for (const MemoryControl &control : MainWindowMemoryControls()) {
            if (auto *edit = Edit(qPrintable(control.name)))
                state.controls << control.name + "=" + edit->text();
            else
                state.controls << control.name + "=" +
                                      List(qPrintable(control.name))->currentText();
        }
        return state;
    }

    // Opens Edit > Compare; the form is window-modal and shown at once.
    TCompareForm *OpenCompare()
    {
        Action("CompareMenuItem")->trigger();
        auto *form = window->findChild<TCompareForm *>("CompareForm");
        if (form && !QTest::qWaitFor([form] { return form->isVisible(); }))
            return nullptr;
        return form;
    }

    // Each listed difference as "caption | memory | window | other side".
    static QStringList Rows(const TCompareForm *form)
    {
        QStringList rows;
        const QTreeWidget *list = form->List();
        for (int index = 0; index < list->topLevelItemCount(); ++index) {
            const QTreeWidgetItem *row = list->topLevelItem(index);
            rows << row->text(0) + " | " + row->text(1) + " | " + row->text(2) + " | " +
                        row->text(3);
        }
        return rows;
    }

    static void Check(TCompareForm *form, const QString &memory)
    {
        QTreeWidget *list = form->List();
        for (int index = 0; index < list->topLevelItemCount(); ++index)
            if (list->topLevelItem(index)->text(1) == memory)
                list->topLevelItem(index)->setCheckState(0, Qt::Checked);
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

private slots:
    void initTestCase() { QVERIFY(folder.isValid()); }

    void init() { InitWindowFixture(MessageWindows::Record); }
    void cleanup() { CleanupWindowFixture(); }

    void marksAfterGetEditAndSend()
    {
        Start();
        device->SetMemory(0, 5);  // Baud Rate, not the default 3
        device->SetMemory(6, 30); // Separator Character, not the default 23
        // Nothing is known of the unit yet; the window holds the defaults.
        QCOMPARE(Tinted(), QStringList());
        QCOMPARE(Bold(), QStringList());
        QCOMPARE(window->windowTitle(), UNTITLED);
        QVERIFY(!window->isWindowModified());

        Click("GetButton");
        QCOMPARE(Edit("MemEdit006")->text(), QString("30"));
        QCOMPARE(Tinted(), QStringList());
        QCOMPARE(Bold(), (QStringList{"MemList000", "MemEdit006"}));
        QVERIFY(!window->isWindowModified());

        // An edit and a choice differ from the unit once they are stored.
        Enter("MemEdit014", "7");
        QCOMPARE(Tinted(), QStringList{"MemEdit014"});
        QCOMPARE(Bold(), (QStringList{"MemList000", "MemEdit006", "MemEdit014"}));
        Choose("MemList001", 0);
        QCOMPARE(Tinted(), (QStringList{"MemList001", "MemEdit014"}));
        QCOMPARE(Bold(), (QStringList{"MemList000", "MemList001", "MemEdit006", "MemEdit014"}));
        QVERIFY(window->isWindowModified());
        // Back to the unit's value: no longer marked against the unit, still
        // other than the factory default.
        Enter("MemEdit006", "31");
        Enter("MemEdit006", "30");
        QCOMPARE(Tinted(), (QStringList{"MemList001", "MemEdit014"}));

        Click("SendButton");
        QCOMPARE(device->Memories()[14], 7);
        QCOMPARE(device->Memories()[1], 0);
        QCOMPARE(Tinted(), QStringList());
        QCOMPARE(Bold(), (QStringList{"MemList000", "MemList001", "MemEdit006", "MemEdit014"}));
        QVERIFY(!window->isWindowModified());
        QCOMPARE(messages.size(), 0);
    }

    // The marks keep to their own palette when the desktop's changes, and
    // the tint is visible on the palette's background.
    void marksFollowThePalette()
    {
        Start();
        Click("GetButton");
        Enter("MemEdit014", "7");
        QCOMPARE(Tinted(), QStringList{"MemEdit014"});
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::Button, QColor(50, 50, 50));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        QApplication::setPalette(dark);
        QTRY_COMPARE(window->palette().color(QPalette::Base), QColor(30, 30, 30));
        const QColor tint = Edit("MemEdit014")->palette().color(QPalette::Base);
        QApplication::setPalette(light);
        QTRY_COMPARE(window->palette().color(QPalette::Base), light.color(QPalette::Base));
        QCOMPARE(Tinted(), QStringList{"MemEdit014"});
        // Dark text on a light tint, light text on a dark one.
        QVERIFY(tint.lightness() < 128);
        QVERIFY(Edit("MemEdit014")->palette().color(QPalette::Base).lightness() > 128);
        QCOMPARE(Edit("MemEdit004")->palette().color(QPalette::Base), light.color(QPalette::Base));
    }

    // A bold caption is its neighbours' font in bold, and their font again
    // when the mark goes.
    void boldCaptionIsTheCaptionFontInBold()
    {
        Start();
        auto *label = window->findChild<QLabel *>("Label004");
        const QFont neighbour = window->findChild<QLabel *>("Label005")->font();
        QCOMPARE(label->font(), neighbour);
        QVERIFY(!neighbour.bold());
        Enter("MemEdit004", "9");
        QFont bold = neighbour;
        bold.setBold(true);
        QCOMPARE(label->font(), bold);
        Enter("MemEdit004", "2");
        QCOMPARE(label->font(), neighbour);
    }

    void legendSaysWhatTheMarksMean()
    {
        Start();
        auto *legend = window->findChild<QWidget *>("MarksLegend");
        QVERIFY(legend);
        QVERIFY(legend->isVisible());
        QVERIFY(legend->toolTip().contains("A tinted control holds another value than the unit"));
        QVERIFY(legend->toolTip().contains("A bold caption marks a value other than the factory "
                                           "default"));
        // Before the unit is read no tint says anything, and the legend says so.
        QCOMPARE(window->findChild<QLabel *>("UnitMarkLabel")->text(),
                 QString("differs from the unit (not read yet)"));
        Click("GetButton");
        QCOMPARE(window->findChild<QLabel *>("UnitMarkLabel")->text(),
                 QString("differs from the unit as last read or sent"));
        // It stands clear of the pages and of every control below them.
        const QRect area = legend->geometry();
        for (const char *name : {"PageControl1", "ResetButton", "GetSeriesButton", "SeriesEdit",
                                 "SeriesLabel", "ComPortComboBox"}) {
            auto *other = window->findChild<QWidget *>(name);
            QVERIFY2(!area.intersects(other->geometry()), name);
        }
    }

    void compareWithTheUnitTakesChosenValues()
    {
        Start();
        Click("GetButton");
        // The unit changes behind the window's back, and the window is edited.
        device->SetMemory(1, 1);  // Parity: Odd
        device->SetMemory(15, 9); // End Data Character
        Enter("MemEdit004", "40");
        device->ClearFrames();

        TCompareForm *form = OpenCompare();
        QVERIFY(form);
        // It opens on the factory defaults.
        QCOMPARE(form->List()->headerItem()->text(3), QString("Factory default"));
        QCOMPARE(Rows(form), QStringList{"Start Data Character | 004 | 40 | 2"});

        QVERIFY(form->CompareWithUnit());
        QCOMPARE(form->List()->headerItem()->text(3), QString("Unit, serial 0001 (ttyUSB0)"));
        QCOMPARE(form->List()->headerItem()->text(2), QString("This window"));
        QCOMPARE(Rows(form),
                 (QStringList{"Parity | 001 | None | Odd", "Start Data Character | 004 | 40 | 2",
                              "End Data Character | 015 | 3 | 9"}));
        // Reading wrote nothing.
        for (const QByteArray &frame : device->Frames())
            QVERIFY2(!frame.startsWith('*'), frame.constData());
        // The marks follow what was read.
        QCOMPARE(Tinted(), (QStringList{"MemList001", "MemEdit004", "MemEdit015"}));

        Check(form, "001");
        Check(form, "015");
        device->ClearFrames();
        QTest::mouseClick(form->findChild<QPushButton *>("CompareTakeButton"), Qt::LeftButton);
        QCOMPARE(List("MemList001")->currentText(), QString("Odd"));
        QCOMPARE(Edit("MemEdit015")->text(), QString("9"));
        QCOMPARE(settingsImage[1], 1);
        QCOMPARE(settingsImage[15], 9);
        QCOMPARE(Edit("MemEdit004")->text(), QString("40"));
        QCOMPARE(Rows(form), QStringList{"Start Data Character | 004 | 40 | 2"});
        QCOMPARE(Tinted(), QStringList{"MemEdit004"});
        QCOMPARE(device->Frames(), QList<QByteArray>());
        form->close();

        // One undo step takes both back, and the unit is not touched.
        QCOMPARE(Action("UndoMenuItem")->text(), QString("&Undo Take Compared Values"));
        Action("UndoMenuItem")->trigger();
        QCOMPARE(List("MemList001")->currentText(), QString("None"));
        QCOMPARE(Edit("MemEdit015")->text(), QString("3"));
        QCOMPARE(settingsImage[1], 2);
        QCOMPARE(settingsImage[15], 3);
        QCOMPARE(Tinted(), (QStringList{"MemList001", "MemEdit004", "MemEdit015"}));
        Action("RedoMenuItem")->trigger();
        QCOMPARE(List("MemList001")->currentText(), QString("Odd"));
        QCOMPARE(settingsImage[15], 9);
        QCOMPARE(device->Frames(), QList<QByteArray>());
        QCOMPARE(messages.size(), 0);
    }

    // Each setting is named by its caption as the window shows it, and the
    // form says how many differ.
    void compareWithTheDefaultsNamesEachSetting()
    {
        Start();
        Choose("MemList020", 0);
        TCompareForm *form = OpenCompare();
        QVERIFY(form);
        QCOMPARE(Rows(form),
                 QStringList{"USB & RS232 Filter Type | 020 | " + List("MemList020")->itemText(0) +
                             " | " + List("MemList020")->itemText(2)});
        QCOMPARE(form->findChild<QLabel *>("CompareSummary")->text(),
                 QString("1 setting differs from: Factory default. Check it to take its value."));
        QVERIFY(form->findChild<QPushButton *>("CompareTakeButton")->isEnabled());
        // Nothing checked, nothing taken.
        const int steps = window->UndoStack->count();
        form->TakeChosenValues();
        QCOMPARE(List("MemList020")->currentIndex(), 0);
        QCOMPARE(window->UndoStack->count(), steps);
        Choose("MemList020", 2);
        form->CompareWithDefaults();
        QCOMPARE(Rows(form), QStringList());
        QCOMPARE(form->findChild<QLabel *>("CompareSummary")->text(),
                 QString("No setting differs from: Factory default."));
        QVERIFY(!form->findChild<QPushButton *>("CompareTakeButton")->isEnabled());
    }

    // Saving names the file in the title and makes the window unmodified.
    void saveNamesTheFile()
    {
        Start();
        Enter("MemEdit014", "8");
        QVERIFY(window->isWindowModified());
        const QString path = folder.filePath("saved.rure4");
        const int steps = window->UndoStack->count();
        QFileDialog *dialog = window->SettingsSaveDialog;
        QTimer::singleShot(0, dialog, [dialog, path] {
            if (!QTest::qWaitFor([dialog] { return dialog->isVisible(); }))
                return;
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window->SaveSettingsClick();
        QVERIFY(QFile::exists(path));
        QCOMPARE(window->windowTitle(), QString("KOV Series 4 - saved.rure4[*]"));
        QVERIFY(!window->isWindowModified());
        // Saving is no step to undo.
        QCOMPARE(window->UndoStack->count(), steps);
    }

    void compareWithAFile()
    {
        Start();
        Enter("MemEdit005", "12");
        const QString path = WriteFile(
            "other.rure4", SettingsFile({"Memory000 = 4", "Memory005 = 12", "Memory021 = 73",
                                         "Memory140-155 = 00112233445566778899AABBCCDDEEFF"}));
        TCompareForm *form = OpenCompare();
        QVERIFY(form->CompareWithFile(path));
        QCOMPARE(form->List()->headerItem()->text(3), QString("other.rure4"));
        // A memory the file leaves out keeps the window's value: 005 is the
        // same on both sides.
        QCOMPARE(Rows(form), (QStringList{"Baud Rate | 000 | " + List("MemList000")->itemText(3) +
                                              " | " + List("MemList000")->itemText(4),
                                          "Good Response Character | 021 | " +
                                              List("MemList021")->currentText() + " | " +
                                              List("MemList021")->itemText(2),
                                          "Default Custom Pattern | 140-155 | "
                                          "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF | "
                                          "00112233445566778899AABBCCDDEEFF"}));
        const WindowState before = State();
        form->ChooseAll(true);
        form->TakeChosenValues();
        QCOMPARE(Rows(form), QStringList());
        QCOMPARE(List("MemList000")->currentIndex(), 4);
        QCOMPARE(Edit("MemEdit140_155h")->text(), QString("00112233445566778899AABBCCDDEEFF"));
        QCOMPARE(settingsImage[21], 73);
        form->close();
        window->UndoStack->undo();
        QVERIFY(State() == before);

        // A file that is not a settings file is said so.
        const QString other = WriteFile("notes.txt", "hello\r\n");
        QVERIFY(!form->CompareWithFile(other));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).message,
                 QString("'notes.txt' is not a RURe4 settings file. Nothing to compare."));
    }

    void undoAndRedoGet()
    {
        Start();
        device->SetMemory(0, 6);
        device->SetMemory(14, 44);
        Enter("MemEdit006", "50");
        Choose("MemList002", 1);
        const WindowState edited = State();
        Click("GetButton");
        QCOMPARE(Edit("MemEdit006")->text(), QString("23"));
        QCOMPARE(Edit("MemEdit014")->text(), QString("44"));
        const WindowState got = State();
        QVERIFY(!window->isWindowModified());
        device->ClearFrames();

        QCOMPARE(Action("UndoMenuItem")->text(), QString("&Undo Get Settings"));
        Action("UndoMenuItem")->trigger();
        QVERIFY(State() == edited);
        QCOMPARE(Edit("MemEdit006")->text(), QString("50"));
        // Undone values differ from the unit and the window is modified.
        QCOMPARE(Tinted(), (QStringList{"MemList000", "MemList002", "MemEdit006", "MemEdit014"}));
        QVERIFY(window->isWindowModified());
        // Undo never talks to the unit.
        QCOMPARE(device->Frames(), QList<QByteArray>());
        QCOMPARE(device->Memories()[6], 23);

        Action("RedoMenuItem")->trigger();
        QVERIFY(State() == got);
        QCOMPARE(Tinted(), QStringList());
        QVERIFY(!window->isWindowModified());
        QCOMPARE(device->Frames(), QList<QByteArray>());
    }

    // A Get that changes nothing, and a Send that adjusts nothing, leave no
    // step behind.
    void getAndSendWithoutChangeAreNoSteps()
    {
        Start();
        Click("GetButton");
        QVERIFY(!window->UndoStack->canUndo());
        Enter("MemEdit014", "9");
        // The edit is a step of its own; the Send adds none.
        QCOMPARE(window->UndoStack->count(), 1);
        Click("SendButton");
        QCOMPARE(window->UndoStack->count(), 1);
        QCOMPARE(device->Memories()[14], 9);
    }

    void undoLoadSettingsAndTitle()
    {
        Start();
        QCOMPARE(window->windowTitle(), UNTITLED);
        const QString path =
            WriteFile("site.rure4", SettingsFile({"Memory004 = 3", "Memory013 = 2"}));
        const WindowState before = State();
        window->LoadSettingsFromFile(path);
        QCOMPARE(Edit("MemEdit004")->text(), QString("3"));
        const WindowState loaded = State();
        QCOMPARE(window->windowTitle(), QString("KOV Series 4 - site.rure4[*]"));
        QVERIFY(!window->isWindowModified());
        QCOMPARE(Bold(), (QStringList{"MemEdit004", "MemList013"}));

        QCOMPARE(Action("UndoMenuItem")->text(), QString("&Undo Load Settings"));
        Action("UndoMenuItem")->trigger();
        QVERIFY(State() == before);
        // The window is untitled again, as before the file was loaded.
        QCOMPARE(window->windowTitle(), UNTITLED);
        QVERIFY(!window->isWindowModified());
        QCOMPARE(Bold(), QStringList());
        Action("RedoMenuItem")->trigger();
        QVERIFY(State() == loaded);
        QCOMPARE(window->windowTitle(), QString("KOV Series 4 - site.rure4[*]"));
        QVERIFY(!window->isWindowModified());
        // An edit makes it modified; putting the value back does not.
        Enter("MemEdit004", "2");
        QVERIFY(window->isWindowModified());
        Enter("MemEdit004", "3");
        QVERIFY(!window->isWindowModified());
        QVERIFY(!Action("UndoMenuItem")->text().isEmpty());
    }

    // Ctrl+Z and Ctrl+Shift+Z reach the window's undo from a list; in an
    // edit box they are the edit's own.
    void undoKeysOutsideAndInsideEditBoxes()
    {
        Start();
        device->SetMemory(20, 1);
        Click("GetButton");
        QCOMPARE(List("MemList020")->currentIndex(), 1);
        QComboBox *list = List("MemList000");
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(List("MemList020")->currentIndex(), 2);
        QCOMPARE(settingsImage[20], 2);
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(List("MemList020")->currentIndex(), 1);

        QLineEdit *edit = Edit("MemEdit005");
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, "9");
        QCOMPARE(edit->text(), QString("9"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString("3"));
        // The window's step is still there.
        QCOMPARE(List("MemList020")->currentIndex(), 1);
        QVERIFY(window->UndoStack->canUndo());
    }

    void editMenuHoldsUndoRedoAndCompare()
    {
        Start();
        auto *menu = window->findChild<QMenu *>("EditMenu");
        QVERIFY(menu);
        QCOMPARE(menu->title(), QString("E&dit"));
        const QList<QAction *> bar = window->menuBar()->actions();
        QCOMPARE(bar.size(), 3);
        QCOMPARE(bar.at(1), menu->menuAction());
        QCOMPARE(Action("UndoMenuItem")->shortcut(), QKeySequence("Ctrl+Z"));
        QCOMPARE(Action("RedoMenuItem")->shortcut(), QKeySequence("Ctrl+Shift+Z"));
        QCOMPARE(Action("CompareMenuItem")->text(), QString("&Compare…"));
        QVERIFY(!Action("UndoMenuItem")->isEnabled());
        QVERIFY(!Action("RedoMenuItem")->isEnabled());
    }
};

RURE4_TEST_MAIN(ParameterEditorTest)
#include "tst_parametereditor.moc"
