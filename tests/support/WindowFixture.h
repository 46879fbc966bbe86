#pragma once

#include "app/MainForm.h"
#include "dialogs/MessageWindow.h"
#include "printdialog/Print.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevices.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;

#include <functional>
#include <memory>

// Puts every global that the windows read back to how the program starts:
// the device's series and revision ('4', 'a'), the firmware offer and the
// stand-in notice not yet given, the settings and device images all zero, no
// main window (Main) and no update progress window, no busy cursor, and the
// default locale C (whatever the machine's), so that no test depends on the
// language it runs in.
void ResetWindowGlobals();

// One line for a message window as a test compares it: caption, message,
// buttons, picture and default button, and when shown the check box with its
// state on entry ("[x] caption" or "[ ] caption"), separated by " | ".
QString MessageLine(const QString &caption, const QString &message, const QString &buttons,
                    int iconKind, int defaultButton = MessageButton::First,
                    const QString &checkBoxCaption = QString(), bool checkBoxState = false);
QString MessageLine(const MessageWindowCall &call);

// What a window test stands on. A test class derives from it besides QObject,
// calls InitWindowFixture() first in init() and CleanupWindowFixture() last in
// cleanup(), and so starts every test function from the program's state with
// no window, whatever the test before did:
//
//     class MyTest : public QObject, protected WindowFixture
//     {
//         Q_OBJECT
//     private slots:
//         void init() { InitWindowFixture(MessageWindows::Record); NewWindow(); }
//         void cleanup() { CleanupWindowFixture(); }
//         void getReportsTheError()
//         {
//             AnswerNext(MessageButton::First);
//             window->GetButtonClick();
//             QCOMPARE(ShownMessages(),
//                      QStringList{MessageLine("Error", text, "OK", MessageIcon::Error)});
//         }
//     };
//
// The fixture owns the main window and the print dialog it makes; cleanup
// destroys them and puts the globals, the port scan's system root and the
// shared printer's page back. Each test has a configuration folder of its own,
// empty at the start, for what the window keeps with QSettings (recent files,
// the last folder, the line record's file): a new window within the test reads what the one before
// kept, and nothing reaches the user's own configuration.
class WindowFixture
{
public:
    // What a message window is answered with: the button, after anything the
    // answer does meanwhile; *checkBoxState may be changed (null when the
    // window has no check box).
    using MessageAnswer = std::function<int(const MessageWindowCall &call, bool *checkBoxState)>;

    // What becomes of a message window during a test.
    enum class MessageWindows {
        // Any message window fails the test: for tests that expect none.
        Fail,
        // Each one is kept in `messages` and answered with the next of
        // `answers`, or with its first button when none is left.
        Record,
    };

    WindowFixture() = default;
    ~WindowFixture();
    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

protected:
    void InitWindowFixture(MessageWindows messageWindows = MessageWindows::Fail);
    void CleanupWindowFixture();

    // A new main window in place of any before, as the program makes it with
    // the given command line, with what it builds after its first frame
    // already built; not shown.
    TMain *NewWindow(const QStringList &commandLine = {});
    // Shows the main window and waits until it is the active window.
    void ShowWindow();
    // A new main window, shown, once it has found the unit on its port (Get
    // Settings enabled): where the tests on a simulated unit start.
    void ShowWindowOnUnit();
    // A simulated unit of the firmware revision in device, then the window
    // shown on it as ShowWindowOnUnit does. Cleanup removes the unit after
    // the window.
    void ShowWindowOnSimulatedUnit(char revision);
    // The same with the units of a bench in devices, the window on the first.
    void ShowWindowOnSimulatedUnits(const Units &units = Units{{}});
    // The print dialog over the main window, as Print Settings makes it.
    TPrintForm *NewPrintForm();

    // The answer to the next message window not yet answered: a button,
    // optionally ticking the check box and running `meanwhile` first (while
    // the window would be up), or an answer of the test's own.
    void AnswerNext(int button, bool tickCheckBox = false, std::function<void()> meanwhile = {});
    void AnswerNext(MessageAnswer answer);

    // Every message window shown since init(), one MessageLine each.
    QStringList ShownMessages() const;

    // The main window's controls by name, and what a user does with them.
    QPushButton *Button(const char *name) const;
    QLineEdit *Edit(const char *name) const;
    QComboBox *List(const char *name) const;
    QAction *Action(const char *name) const;
    void Click(const char *button);
    // Types a new text into an edit and leaves it, as the user does.
    void Enter(const char *name, const QString &text);
    // The memory controls whose background is tinted: those that differ from
    // the unit as last read or written.
    QStringList Tinted() const;

    std::unique_ptr<TMain> window;
    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<SimulatedDevices> devices;
    std::unique_ptr<TPrintForm> printForm;
    QList<MessageWindowCall> messages;
    QList<MessageAnswer> answers;

private:
    std::unique_ptr<QTemporaryDir> configuration;
    QByteArray systemRoot;
    bool hadSystemRoot = false;
    bool printerUsed = false;
};
