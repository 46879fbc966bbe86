/*
 * Gives each window test a fresh start and puts the shared state back afterwards.
 * InitWindowFixture resets the globals, redirects the settings to a temporary folder and chooses
 * what happens to message windows; the test then makes its unit, window and print form, in that
 * order. In recording mode a hook stores each message window and takes its reply from the queue
 * that AnswerNext fills. CleanupWindowFixture takes the windows down before the environment,
 * printer and simulated units they may use.
 */
#include "support/WindowFixture.h"

#include "app/MainForm.h"
#include "app/UpdateProgress.h"
#include "model/MemoryControls.h"
#include "model/MemoryMap.h"
#include "printdialog/Print.h"
#include "printdialog/ReportPrinter.h"
#include "support/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <optional>

namespace
{

const char *const SYSTEM_ROOT_VARIABLE = "RURE4_SYSROOT";

// The shared printer's page as the program starts: taken before the first
// print dialog of the test program, put back after each test that had one.
std::optional<QPageLayout> &StartingPrinterPage()
{
    static std::optional<QPageLayout> page;
    return page;
}

} // namespace

void ResetWindowGlobals()
{
    deviceSeries = '4';
    deviceRevision = 'a';
    firmwareOfferSuppressed = false;
    firmwareStandInNoticeShown = false;
    settingsImage.fill(0);
    deviceImage.fill(0);
    Main = nullptr;
    UpdateProgressForm = nullptr;
    // Override cursors form a stack and each restore removes one, so this repeats until none is
    // left.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QLocale::setDefault(QLocale::c());
}

QString MessageLine(const QString &caption, const QString &message, const QString &buttons,
                    int iconKind, int defaultButton, const QString &checkBoxCaption,
                    bool checkBoxState)
{
    QString line = caption + " | " + message + " | " + buttons + " | " + QString::number(iconKind) +
                   " | " + QString::number(defaultButton);
    // A null caption means no check box. A ticked box captioned "Keep" adds " | [x] Keep" to the
    // line.
    if (!checkBoxCaption.isNull())
        line += " | [" + QString(checkBoxState ? "x" : " ") + "] " + checkBoxCaption;
    return line;
}

QString MessageLine(const MessageWindowCall &call)
{
    return MessageLine(call.caption, call.message, call.buttons, call.iconKind, call.defaultButton,
                       call.hasCheckBox ? call.checkBoxCaption : QString(), call.checkBoxState);
}

WindowFixture::~WindowFixture() = default;

void WindowFixture::InitWindowFixture(MessageWindows messageWindows)
{
    // The print form is built from the window's inputs and with a pointer to it, so it goes before
    // the window, here and wherever both are dropped.
    printForm.reset();
    window.reset();
    ResetWindowGlobals();
    // Saved before the test makes any simulated units, since SimulatedDevices changes this
    // variable.
    hadSystemRoot = qEnvironmentVariableIsSet(SYSTEM_ROOT_VARIABLE);
    systemRoot = qgetenv(SYSTEM_ROOT_VARIABLE);
    printerUsed = false;
    // The program's own settings go to a folder of this test's, empty now.
    QStandardPaths::setTestModeEnabled(true);
    configuration = std::make_unique<QTemporaryDir>();
    QVERIFY(configuration->isValid());
    // The path applies to QSettings objects made from now on, so it must be set before the first
    // one below.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configuration->path());
    // The window's line record goes to a file of this test's too.
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("rure4"),
              QStringLiteral("rure4"))
        .setValue(QLatin1String(RECORD_TARGET_KEY),
                  QStringLiteral("sqlite:") +
                      configuration->filePath(QStringLiteral("record.sqlite")));
    messages.clear();
    answers.clear();
    if (messageWindows == MessageWindows::Fail) {
        ExpectNoMessageWindow();
        return;
    }
    // The hook captures this fixture, so cleanup has to replace it before the fixture goes away.
    SetMessageWindowHook([this](const MessageWindowCall &call, bool *checkBoxState) {
        messages << call;
        // takeFirst removes the answer before it runs, so a message window opened by the answer
        // itself gets the next one in the queue.
        return answers.isEmpty() ? int(MessageButton::First)
                                 : answers.takeFirst()(call, checkBoxState);
    });
}

void WindowFixture::CleanupWindowFixture()
{
    // A message window while the windows are taken down fails the test.
    ExpectNoMessageWindow();
    printForm.reset();
    window.reset();
    configuration.reset();
    ResetWindowGlobals();
    if (hadSystemRoot)
        qputenv(SYSTEM_ROOT_VARIABLE, systemRoot);
    else
        qunsetenv(SYSTEM_ROOT_VARIABLE);
    // The printer outlives the test. printerUsed is set only after NewPrintForm has stored the
    // starting page, so the optional holds a value here.
    if (printerUsed) {
        SharedPrinter()->setOutputFileName(QString());
        SharedPrinter()->setPageLayout(*StartingPrinterPage());
    }
    answers.clear();
    device.reset();
    // The destructor of SimulatedDevices sets RURE4_SYSROOT once more, to the value found when the
    // units were made.
    devices.reset();
}

TMain *WindowFixture::NewWindow(const QStringList &commandLine)
{
    printForm.reset();
    // Dropped explicitly, because the assignment below would otherwise build the new window while
    // the old one still exists.
    window.reset();
    window = std::make_unique<TMain>(commandLine);
    window->FinishStartUp();
    return window.get();
}

void WindowFixture::ShowWindow()
{
    QVERIFY(window);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void WindowFixture::ShowWindowOnUnit()
{
    NewWindow();
    ShowWindow();
    // A failed QVERIFY returns only from ShowWindow, so the failure has to be checked here to stop
    // this function too.
    if (QTest::currentTestFailed())
        return;
    // Runs the event loop while waiting, which lets the window find its unit; the test fails if
    // the button is not enabled in time.
    QTRY_VERIFY(Button("GetButton")->isEnabled());
}

void WindowFixture::ShowWindowOnSimulatedUnit(char revision)
{
    SimulatedDevice::Settings settings;
    settings.revision = revision;
    device = std::make_unique<SimulatedDevice>(settings);
    QVERIFY2(device->Started(), qPrintable(device->StartError()));
    ShowWindowOnUnit();
}

void WindowFixture::ShowWindowOnSimulatedUnits(const Units &units)
{
    // The units come before the window, because their constructor points RURE4_SYSROOT at the root
    // in which the window is to find them.
    devices = std::make_unique<SimulatedDevices>(units);
    QVERIFY2(devices->Started(), qPrintable(devices->StartError()));
    ShowWindowOnUnit();
}

TPrintForm *WindowFixture::NewPrintForm()
{
    if (!window)
        NewWindow();
    // Taken once per test program, before a form can change the shared printer, so later tests
    // return to the same page.
    if (!StartingPrinterPage())
        StartingPrinterPage() = SharedPrinter()->pageLayout();
    printerUsed = true;
    printForm.reset();
    printForm = std::make_unique<TPrintForm>(window->PrintFormInputs(), window.get());
    return printForm.get();
}

void WindowFixture::AnswerNext(int button, bool tickCheckBox, std::function<void()> meanwhile)
{
    // Everything is captured by value, as the answer runs after this call has returned.
    answers << [=](const MessageWindowCall &, bool *checkBoxState) {
        if (meanwhile)
            meanwhile();
        if (tickCheckBox && checkBoxState)
            *checkBoxState = true;
        return button;
    };
}

void WindowFixture::AnswerNext(MessageAnswer answer)
{
    answers << std::move(answer);
}

QStringList WindowFixture::ShownMessages() const
{
    QStringList lines;
    for (const MessageWindowCall &call : messages)
        lines << MessageLine(call);
    return lines;
}

QPushButton *WindowFixture::Button(const char *name) const
{
    // Null when no button has this object name, so callers that use the result directly need an
    // existing name. The three lookups below behave alike.
    return window->findChild<QPushButton *>(name);
}

QLineEdit *WindowFixture::Edit(const char *name) const
{
    return window->findChild<QLineEdit *>(name);
}

QComboBox *WindowFixture::List(const char *name) const
{
    return window->findChild<QComboBox *>(name);
}

QAction *WindowFixture::Action(const char *name) const
{
    return window->findChild<QAction *>(name);
}

void WindowFixture::Click(const char *button)
{
    // A disabled button fails the test here and is not clicked.
    QVERIFY(Button(button)->isEnabled());
    QTest::mouseClick(Button(button), Qt::LeftButton);
}

void WindowFixture::Enter(const char *name, const QString &text)
{
    QLineEdit *edit = Edit(name);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // With the old text selected, the first key replaces it; an empty text types nothing and
    // leaves the old one in place.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // Moving the focus away makes the edit finish its input as when a user leaves it. GetButton
    // must be enabled to take the focus.
    Button("GetButton")->setFocus();
    QTRY_VERIFY(!edit->hasFocus());
}

QStringList WindowFixture::Tinted() const
{
    const QColor base = window->palette().color(QPalette::Base);
    const QColor button = window->palette().color(QPalette::Button);
    QStringList names;
    for (const MemoryControl &control : MainWindowMemoryControls()) {
        auto *widget = window->findChild<QWidget *>(control.name);
        const QPalette shown = widget->palette();
        // Edits show a tint in the Base colour and other controls in the Button colour, so each is
        // compared with the window's own colour for that role.
        const bool tinted = control.parsed.isEdit ? shown.color(QPalette::Base) != base
                                                  : shown.color(QPalette::Button) != button;
        if (tinted)
            names << control.name;
    }
    return names;
}
