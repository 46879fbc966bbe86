// The window's part of the line record: each device action kept as one
// recorded action, and File > Unit History.

#include "app/MainForm.h"
#include "app/UnitHistoryForm.h"
#include "app/WindowRecorder.h"
#include "dialogs/MessageWindow.h"
#include "dialogs/Messages.h"
#include "link/ComPort.h"
#include "link/FirmwareImage.h"
#include "link/SysfsPorts.h"
#include "link/SystemRoot.h"
#include "model/ControlNames.h"
#include "record/RecordQueries.h"
#include "ui_MainForm.h"

#include <QAction>
#include <QCryptographicHash>
#include <QMenu>
#include <QSettings>

namespace
{

// The program's configuration file, as the desktop's habits keep it.
std::unique_ptr<QSettings> RecordSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("rure4"), QStringLiteral("rure4"));
}

QString NotRecordedText()
{
    return QObject::tr("Get, Send and the other device actions work as before, but they are not "
                       "recorded while this lasts.");
}

} // namespace

// Only the context and the menu item are made here. The record itself waits for the first call of
// Recorder(), so a faulty configuration is not reported while the window is being set up.
void TMain::SetUpRecord()
{
    recordContext = MakeRecordContext(QString(), QString(), QStringLiteral(RURE4_FILE_VERSION));
    auto *history = new QAction(tr("Unit &History..."), this);
    history->setObjectName(QStringLiteral("UnitHistoryMenuItem"));
    connect(history, &QAction::triggered, this, &TMain::UnitHistoryMenuItemClick);
    ui->MainMenu->insertAction(ui->N2, history);
}

WindowRecorder *TMain::Recorder()
{
    if (recordMade)
        return recorder;
    // Set before anything below can fail or show a message. A null result is therefore kept as
    // well: later calls neither read the configuration again nor repeat the warning.
    recordMade = true;
    const auto settings = RecordSettings();
    QString error;
    const RecordTarget target =
        WindowRecordTarget(settings->value(QLatin1String(RECORD_TARGET_KEY)), &error);
    if (!error.isEmpty()) {
        TellRecordProblem(tr("The configuration file %1 names no line record that can be used "
                             "(%2): %3\r\r")
                              .arg(settings->fileName(), QLatin1String(RECORD_TARGET_KEY), error) +
                          NotRecordedText());
        return nullptr;
    }
    // Having no record is a valid setting and brings no warning. RecordAction then skips the
    // append, while Unit History answers with a failure text.
    if (target.engine == RecordTarget::Engine::None)
        return nullptr;
    recorder = new WindowRecorder(target, DefaultRecordPath(), this);
    connect(recorder, &WindowRecorder::Failed, this, [this, target](const QString &reason) {
        TellRecordProblem(
            tr("The line record %1 cannot be written: %2\r\r").arg(target.Shown(), reason) +
            NotRecordedText());
    });
    return recorder;
}

// Call this before the work on the port begins: RecordAction measures the duration from the start
// time taken here, and the unit is the one on the port chosen now.
WindowAction TMain::StartAction(const QString &command) const
{
    WindowAction action;
    action.command = command;
    action.unit = ReadPortDevice(SystemRoot(), ComPort->Port());
    // The serial number the port list knows, also when the unit has left.
    if (action.unit.serialNumber.isEmpty())
        action.unit.serialNumber = portSerialNumbers.value(ComPort->Port());
    action.started = QDateTime::currentDateTimeUtc();
    return action;
}

// Call this once the port is closed again, as ReadUnit does after its port cycle. A record problem
// held back during the action is told at the end, and it would keep waiting if the port were still
// open.
void TMain::RecordAction(WindowAction action)
{
    action.durationMs = action.started.msecsTo(QDateTime::currentDateTimeUtc());
    // A port that did not open identified nothing this time.
    if (action.error != LinkError::PortNotOpened && lastIdentification.identified) {
        const QString firmware = FirmwareText(lastIdentification.identity);
        // Only a side the action left empty is filled in, so an action that sets one firmware text
        // itself keeps it. With both empty, before and after get the same text.
        if (action.firmwareBefore.isEmpty())
            action.firmwareBefore = firmware;
        if (action.firmwareAfter.isEmpty())
            action.firmwareAfter = firmware;
    }
    if (WindowRecorder *record = Recorder())
        record->Append(RecordedWindowAction(action, recordContext));
    TellPendingRecordProblem();
}

void TMain::FinishRecord()
{
    // Tests the member instead of calling Recorder(), which would set up a record just to finish
    // it.
    if (recorder)
        recorder->Finish();
}

void TMain::TellRecordProblem(const QString &problem)
{
    // The window tells one record problem in its lifetime. Whatever follows the first is dropped,
    // whether that one has been shown or still waits for the port to close.
    if (recordProblemTold || !recordProblem.isEmpty())
        return;
    recordProblem = problem;
    TellPendingRecordProblem();
}

void TMain::TellPendingRecordProblem()
{
    // Not in the middle of an action: a firmware update lets events run.
    if (recordProblem.isEmpty() || recordProblemTold || ComPort->Connected())
        return;
    // The flag is set and the text taken out before the message opens, because events run while it
    // is shown and another failure arriving then must not open a second message.
    recordProblemTold = true;
    const QString problem = recordProblem;
    recordProblem.clear();
    ShowMessageWindow(QStringLiteral("Warning"), problem, QStringLiteral("OK"),
                      MessageIcon::Warning, MessageButton::First);
}

void TMain::UnitHistoryMenuItemClick()
{
    auto *form = findChild<TUnitHistoryForm *>(QStringLiteral("UnitHistoryForm"));
    if (!form) {
        TUnitHistoryForm::Inputs inputs;
        inputs.history = [this](const QString &serial,
                                const TUnitHistoryForm::Inputs::Answer &answer) {
            WindowRecorder *record = Recorder();
            if (!record) {
                answer(RecordAnswer::Failed(
                    tr("this window keeps no line record (%1 in the configuration file)")
                        .arg(QLatin1String(RECORD_TARGET_KEY))));
                return;
            }
            // Looked up when the question is asked, since the form does not exist yet while this
            // callback is being built. The window stands in if no form is found.
            auto *form = findChild<TUnitHistoryForm *>(QStringLiteral("UnitHistoryForm"));
            record->History(serial, form ? static_cast<QObject *>(form) : this, answer);
        };
        inputs.loadLastHeld = [this](const QList<RecordedAction> &newestFirst) {
            return LoadLastHeld(newestFirst);
        };
        form = new TUnitHistoryForm(inputs, this);
    }
    form->ShowUnit(portSerialNumbers.value(ComPort->Port()));
    PlaceBeside(form);
    form->open();
}

QString TMain::LoadLastHeld(const QList<RecordedAction> &newestFirst)
{
    // A single action that left memories in doubt refuses the whole load. This is checked before
    // the edit in use is stored, so a refusal leaves the values and the undo steps as they were.
    if (const std::optional<UnknownHeld> unknown = LastHeldUnknown(newestFirst)) {
        const QString refusal =
            tr("Nothing was loaded: the %1 of %2 may have changed the memories %3 of the unit "
               "and did not tell to what. Read the unit with \"Get Settings From RURe4\".")
                .arg(unknown->action.command,
                     unknown->action.started.toLocalTime().toString(
                         QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     MemoryRanges(unknown->memories));
        ShowErrorMessage(refusal);
        return refusal;
    }
    // What is typed in the edit in use counts, as a step of its own.
    RunFocusedExitHandler();
    // Has to follow the exit handler: settingsImage is the base, and memories not known keep their
    // values from it, including the one just typed.
    const LastHeldValues held = WithLastHeld(settingsImage, LastHeldMemories(newestFirst));
    // The load is one undo step, and Undo takes it back before the typed edit. If no control's
    // value changes, no step is made, though the counts are still returned.
    ApplyWindowChange(held.values, tr("Load Last-Held Settings"));
    return tr("Loaded %1 memories as the unit last held them; %2 were not known and keep "
              "their values.")
        .arg(held.loaded)
        .arg(held.unknown);
}
