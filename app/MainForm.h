#pragma once

#include "app/OnDemand.h"
#include "app/WindowRecord.h"
#include "link/FirmwareCheck.h"
#include "link/FirmwareUpdate.h"
#include "link/LinkError.h"
#include "model/DeviceFamily.h"
#include "model/Differences.h"
#include "model/MemoryMap.h"
#include "model/SettingFacts.h"
#include "print/Report.h"
#include "printdialog/Print.h"
#include "settings/SettingsWriter.h"
#include "widgets/EditGuard.h"

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class EditGuard;
class FocusTracker;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QMoveEvent;
class QShowEvent;
class QFileDialog;
class QFontDialog;
class QLineEdit;
class QTimer;
class QUndoStack;
class TComPort;
class TUnitHistoryForm;
class WindowRecorder;

namespace Ui
{
class TMain;
}

// Texts and device identity shared by the main window's handlers.
extern const QString settingsSaveFilter; // "RURe4 Settings File (*.rure4)|*.RURE4"
extern const QString settingsOpenFilter; // save filter + "|RIRa3 Settings File (*.rira3)|*.RIRA3"
extern char deviceSeries;                // '4' until a device reports its own
extern char deviceRevision;              // 'a' until a device reports its own
// Set from the firmware offer's check box; no further offer in this run.
extern bool firmwareOfferSuppressed;
// Set once a device was told that this copy carries no firmware for it.
extern bool firmwareStandInNoticeShown;

// The port list's popup shows this text (port and serial number) for an item
// whose own text is the port name.
inline constexpr int PORT_LIST_TEXT_ROLE = Qt::UserRole + 1;

// The file the main window holds: its name (empty: untitled) and the values
// it was last loaded with or saved with; untitled, the values as last
// loaded, read or written.
struct SettingsDocument {
    QString name;
    MemoryImage values{};
    QString sha256 = {}; // of the file's bytes as loaded or saved
    bool operator==(const SettingsDocument &) const = default;
};

class TMain : public QMainWindow
{
    Q_OBJECT

public:
    // commandLine holds the command line's settings files (its positional
    // arguments); the first one, if any, is loaded.
    explicit TMain(const QStringList &commandLine = {}, QWidget *parent = nullptr);
    ~TMain() override;

    // Builds what the window's first frame does not show: the window icon,
    // the controls' tooltips, the port list's items, the recent files, the
    // Edit menu's commands and the controls' context menus, the legend of the
    // marks, the names for screen readers, the dialogs, and the fitting of
    // the controls' texts to their width on every page but the first. The
    // window calls it right after its first frame, and on opening the File or
    // the Edit menu or another page if that comes first; a test that needs
    // these calls it itself. Only the first call builds.
    void FinishStartUp();

    // Every widget of the window in component order: depth first, in the
    // order the form declares them. Memory controls come in ascending memory
    // order.
    QList<QWidget *> Components() const;

    // Showing images and storing list choices.
    void LoadControlsFromImage(const MemoryImage &image);
    void MemListExit(QComboBox *sender);
    void MemListTavrinExit(QComboBox *sender);
    void EnableSupportedMemories();
    void IgnoreChange(QLineEdit *sender);

    // Every memory edit's change handler is MemEditChange except while the
    // program sets its text; SetEditText puts IgnoreChange in place for that.
    // The edit guard keeps which is in place.
    using EditChangeHandler = void (TMain::*)(QLineEdit *);
    void SetChangeHandler(QLineEdit *edit, EditChangeHandler handler);
    EditChangeHandler ChangeHandler(QLineEdit *edit) const;
    void SetEditText(QLineEdit *edit, const QString &text);

    // The exit handler bound to a memory control, as leaving it would run it.
    void RunExitHandler(QWidget *memoryControl);
    // Runs the exit handler of the memory control in use (the one that has,
    // or last had, the keyboard focus and was not left since), as leaving it
    // would, while it keeps the focus; nothing when no memory control is in
    // use. Save and Print call it first, so that what they
    // write is what would be stored, as Get and Send make sure by moving the
    // focus.
    void RunFocusedExitHandler();
    // Runs the control's exit handler, as leaving it does; a value it stores
    // that differs from before is one undo step ("Change" and the setting's
    // caption).
    void StoreEdit(QWidget *memoryControl);
    bool IsToneList(const QComboBox *list) const;

    // Value entry in the memory edits: forwards to the edits' guard, whose
    // checks are the memory fields' rules.
    void MemEditKeyPress(QLineEdit *sender, QChar &key);
    void MemEditEnter(QLineEdit *sender);
    void MemEditKeyUpDown(QLineEdit *sender);
    void MemEditMouseUpDown(QLineEdit *sender);
    void MemEditMouseMove(QLineEdit *sender);
    void MemEditChange(QLineEdit *sender);
    void MemEditExit(QLineEdit *sender);

    // Menu and page handlers.
    void ExitClick();
    void HelpContentsMenuItemClick();
    void WiegandAdvancedReceiveButtonClick();
    void WiegandAdvancedTransmitButtonClick();
    void AboutMenuItemClick();

    // Port discovery.
    void CheckPortTimerTimer();
    bool ScanPorts();
    void ComPortComboBoxChange(int index);
    // Points the link at another port.
    void SelectPort(const QString &port);

    // Device actions. Each runs one port cycle; none runs while another
    // holds the port (a firmware update lets events run meanwhile).
    void GetSeriesButtonClick();
    LinkError GetSeries();
    BootloaderError UpdateFirmware();
    void GetButtonClick();
    void SendButtonClick();
    void ResetButtonClick();

    // Settings files.
    void LoadSettingsClick();
    void SaveSettingsClick();
    void LoadSettingsFromFile(const QString &path);

    // What each setting means, the connection's state and the desktop's
    // habits (app/MainFormDesktop.cpp).
    // Every memory control's facts, in component order, from its label and
    // items.
    QList<SettingFacts> SettingsFacts() const;
    // The help section for F1: the memory control with the keyboard focus,
    // else the one under the pointer; empty (the document's start) for none.
    QString HelpTopic() const;
    // Shows the help window at a setting's section (or the document's
    // start); a document that cannot be read is explained in that window.
    void ShowHelp(const QString &anchor);
    // The status line's text (port, serial number, series and revision, last
    // action's result).
    QString StatusText() const;
    // A device action's result for the status line.
    void NoteAction(const QString &result);
    // A result stamped with the time: done holds %1 for it ("Sent %1"); a
    // failure names the action and the link error.
    static QString ActionDoneText(const QString &done);
    static QString ActionFailedText(const QString &action, LinkError error);
    // What the port list and the status line say with no unit attached.
    static QString NoUnitText();
    // Why no unit is chosen: the port list holds none, the unit chosen last
    // is not attached, or none was chosen yet.
    QString NoChosenUnitText() const;
    // File > recent files (kept with QSettings), most recent first.
    QStringList RecentFiles() const;
    void OpenRecentFile(const QString &path);
    // The folder the settings dialogs open in: where the last file was
    // opened or saved.
    QString LastSettingsFolder() const;

    // The settings report.
    void PrintSettingsClick();
    // What the print dialog prints: this window's report font dialog, its
    // report entries, and the store of the value in use.
    TPrintForm::Inputs PrintFormInputs();
    // Every memory control's name, value as the report prints it, and
    // enabled state, in component order.
    QList<ReportEntry> ReportEntries() const;

    // The window as a parameter editor (MainFormEditor.cpp).
    //
    // Every whole-window change goes through ApplyWindowChange or
    // RecordWindowChange: Get, Send when it adjusted values, Load Settings
    // (also from the command line or a dropped file) and Compare's take-over.
    // Each is one step of Edit > Undo, which puts the controls and
    // settingsImage back and never touches the unit; so is each value stored
    // from a control (StoreEdit). Undo and Redo store the value in use first.
    //
    // The controls show image and settingsImage takes it, as one undo step
    // named step when the values change.
    void ApplyWindowChange(const MemoryImage &image, const QString &step);
    // The controls and settingsImage have changed from before: one undo
    // step. With the file the window named before (Load Settings), the step
    // also takes the file's name back and brings it again.
    void RecordWindowChange(const MemoryImage &before, const QString &step,
                            const SettingsDocument *documentBefore = nullptr);
    // The window's values are what the unit on the chosen port holds now
    // (after Get or Send): its marks clear, and an untitled window is not
    // modified.
    void UnitValuesKnown(const MemoryImage &unit);
    // A read for Compare: the marks against the unit follow it.
    void UnitValuesRead(const MemoryImage &unit);
    // What an action left the unit on the chosen port holding, memory by
    // memory as the line record keeps it (RecordedAction::memories): a value
    // is the unit's now, an unknown memory is marked as such, and what the
    // action did not touch is as it was. The window's values stay.
    void UnitValuesHeld(const QList<int> &held);
    // The window's values are those of the file, as loaded or saved.
    void FileValuesKnown(const QString &path);
    // The file the title names (none: untitled) and its values as last
    // loaded or saved; the title's mark says whether the window differs.
    const SettingsDocument &Document() const { return document; }
    // Shows values as an undo step does; the file named becomes entering
    // when it is still leaving.
    void ShowStep(const MemoryImage &values, const SettingsDocument *leaving,
                  const SettingsDocument *entering);
    // Marks every memory control that differs from the unit as last read or
    // written and from the factory defaults, and the window as modified or
    // not; the exit handlers and the whole-window changes call it.
    void ShowValueState();
    // What the control (an index into MainWindowMemoryControls()) shows for
    // the image: a list's item text, an edit's text.
    QString ShownText(int control, const MemoryImage &image) const;
    // The caption of the control's label without its "(mem NNN)".
    QString Caption(int control) const;
    // Reads the unit's memories for Compare; false when it could not (the
    // error has been shown).
    bool ReadUnit(MemoryImage &unit);
    void CompareClick();
    // The unit on the chosen port, by UnitIdentity; empty for none.
    QString CurrentUnit() const;
    // The serial number of the unit on the chosen port as the window shows
    // it; empty for none or a unit without one.
    QString ShownUnitSerialNumber() const;
    // Its values as last read or written in this run; null when not known.
    const MemoryImage *UnitValues() const;
    // Its memories whose values are not known (a Send that stopped, a Reset
    // not confirmed), ascending.
    QList<int> UnitUnknownMemories() const;
    // The controls marked against it.
    UnitMarks MarksAgainstTheUnit() const;
    QUndoStack *UndoStack = nullptr;

    // Every change at a glance (MainFormChanges.cpp).
    //
    // The page (an index into the page control) that holds the control (an
    // index into MainWindowMemoryControls()); -1 for none.
    int PageOfControl(int control) const;
    // The page's caption as its tab shows it; empty for no page.
    QString PageCaption(int page) const;
    // Shows the control's page, opens the panel that hides it as the panel's
    // button would, and gives the control the focus; a window of Changes,
    // Find Setting or Compare that covers the control moves off it.
    void GoToSetting(int control);
    // A window about to open beside this one (Changes, Find Setting,
    // Compare, Unit History) takes its place and a size that the screen
    // holds (PlacedBeside); one already shown stays where the user put it.
    void PlaceBeside(QWidget *form) const;
    // Edit > Changes: the window listing the differences from the unit and
    // from the file, kept in step with this one.
    void ChangesClick();
    // Edit > Find Setting.
    void FindSettingClick();
    // The memory control's context menu: its own items (an edit's Cut, Copy,
    // Paste ...) and the reverts to the unit's value and the factory default.
    QMenu *MemoryControlMenu(QWidget *memoryControl);
    // The control takes the unit's value, or its factory value: one undo step.
    void RevertToUnitValue(int control);
    void RevertToDefault(int control);
    // The line record (app/MainFormRecord.cpp). Each device action is kept
    // as one recorded action, on the record's own thread; where it goes is
    // the configuration file's RECORD_TARGET_KEY.
    //
    // File > Unit History: the chosen unit's actions, or those of a serial
    // number typed in.
    void UnitHistoryMenuItemClick();
    // Puts the memories a unit last held into the window's values as one
    // undo step; says how many were loaded and how many were not known.
    QString LoadLastHeld(const QList<RecordedAction> &newestFirst);
    // The record's thread; made at the first action or question.
    WindowRecorder *Recorder();

    TComPort *ComPort = nullptr;
    QTimer *CheckPortTimer = nullptr;
    // Made once the window has been painted for the first time, or when
    // used before that.
    OnDemand<QFileDialog> SettingsOpenDialog;
    OnDemand<QFileDialog> SettingsSaveDialog;
    OnDemand<QFontDialog> FontDialog;

protected:
    bool event(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The window does not close while a device action holds the port: a
    // firmware update must not be cut off half-written.
    void closeEvent(QCloseEvent *event) override;

private:
    using ListExitHandler = void (TMain::*)(QComboBox *);

    void BindMemoryControls();
    // Ctrl+Tab, Ctrl+PgDn and their reverses, from every control of the window.
    void BindPageKeys();
    // Shows the next (step 1) or previous (step -1) page whose tab is shown
    // and enabled, going round from the last page to the first.
    void SwitchPage(int step);
    void BuildEditor();
    // Edit's commands and the legend of the marks.
    void FinishEditor();
    // The page tabs' marks: which page holds each control, and a keeper of
    // the marks' places.
    void BuildTabMarks();
    // Edit > Changes and Find Setting, the memory controls' context menus.
    void BuildChangeTools(QMenu *editMenu);
    // The pages' marks and the Changes window, after every change of values.
    void ShowChanges();
    // The controls show image, settingsImage takes it; an edit in use goes
    // on from the text it shows now.
    void ShowImage(const MemoryImage &image);
    void ShowTitle();
    void SetUpDesktop();
    // The tooltips, the port list's items and the recent files.
    void FinishDesktop();
    // The port list's placeholder with no port (noPort) or none chosen: the
    // longest wording that fits the list; the status line says it whole.
    void ShowPortListPlaceholder(bool noPort);
    void DescribeMemoryControls();
    void DescribeEachMemoryControl(
        const std::function<void(QWidget *, const SettingFacts &)> &take) const;
    void UpdateStatusLine();
    // Names and descriptions for screen readers (MainFormAccessibility.cpp):
    // set once the window's controls, the legend and the status line exist;
    // the status line's whole text; the result of a finished device action,
    // told once, also when it reads as the one before.
    void DescribeForScreenReaders();
    void ExposeStatus(const QString &text);
    void AnnounceResult(const QString &result);
    void RememberFile(const QString &path);
    void UpdateRecentFilesMenu();
    void FitScreen();
    bool FilterMemListEvent(QComboBox *list, QEvent *event);

    std::unique_ptr<Ui::TMain> ui;

    // The line record.
    void SetUpRecord();
    // A device action starting now on the chosen port.
    WindowAction StartAction(const QString &command) const;
    // Ends the action (its duration, the firmware identified) and records it.
    void RecordAction(WindowAction action);
    // Says once in a run that actions are not recorded, when no device
    // action holds the port.
    void TellRecordProblem(const QString &problem);
    void TellPendingRecordProblem();
    // Keeps what is queued and ends the record's thread.
    void FinishRecord();
    RecordContext recordContext;
    WindowRecorder *recorder = nullptr;
    bool recordMade = false;
    QString recordProblem; // waiting to be said
    bool recordProblemTold = false;
    FirmwareCheckResult lastIdentification; // of the action in progress
    QString lastUpdateFailure;              // the update's failure as it was said

    // The parameter editor's state: each unit's values as last read or
    // written in this run, and the file the window holds.
    UnitReadings unitReadings;
    SettingsDocument document;
    QList<QWidget *> memoryControls; // in MainWindowMemoryControls() order
    QList<QLabel *> memoryLabels;    // each control's label, or nullptr
    QHash<const QComboBox *, ListExitHandler> listExitHandlers;
    QList<int> controlPages; // each memory control's page, by PageOfControl

    bool painted = false;
    bool startUpFinished = false;
    bool valueStateHeld = false; // ShowValueState waits while a file is read
    // The memory controls' text fitting on the pages not shown first.
    QList<std::function<void()>> textsToFit;
    QMenu *editMenu = nullptr;

    // Port discovery: the system's port names as of the last scan.
    QString lastPortSignature;

    // The status line and what it shows besides the port.
    QHash<QString, QString> portSerialNumbers; // port name -> its unit's USB serial number
    // The USB serial number of the unit chosen last; it keeps the selection.
    QString chosenSerial;
    QLabel *statusLine = nullptr;
    QString lastActionResult;
    QMenu *recentFilesMenu = nullptr;
    bool fittedToScreen = false;
    bool helpByKey = false; // Help > Contents reached by its key, F1

    // Destroyed before the controls they watch, so that no focus change
    // while the window is taken down reaches a handler of a window that is
    // gone. The edits' guard tracks their focus itself; the lists have a
    // tracker of their own.
    std::unique_ptr<EditGuard> memEditGuard;
    std::unique_ptr<FocusTracker> memListFocus;
};

// The one main window; set before its constructor body runs.
extern TMain *Main;
