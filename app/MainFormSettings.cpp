#include "app/MainForm.h"

#include "app/Application.h"
#include "dialogs/Messages.h"
#include "model/ControlNames.h"
#include "settings/FileDialogFilters.h"
#include "settings/SettingsFileAccess.h"
#include "settings/SettingsReader.h"
#include "settings/SettingsWriter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace
{

// The save dialog offers the name it was last given.
const char *const LAST_FILE_NAME_PROPERTY = "lastFileName";

// Qt's own dialog on every platform: it matches the filters without regard
// to case and leaves the overwrite question to the program.
void PrepareFileDialog(QFileDialog *dialog, QFileDialog::AcceptMode mode, const QString &filter)
{
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(NameFiltersFromPairs(filter));
}

QString ChosenFile(const QFileDialog *dialog)
{
    return dialog->selectedFiles().value(0);
}

} // namespace

void TMain::LoadSettingsClick()
{
    PrepareFileDialog(SettingsOpenDialog, QFileDialog::AcceptOpen, settingsOpenFilter);
    // selectFile() cannot take an empty name; the name box of Qt's dialog is
    // emptied directly. The file chosen last stays selected in the dialog's
    // views, and the dialog writes a selection into the name box whenever the
    // folder's listing is refreshed: that selection goes first.
    if (auto *view = SettingsOpenDialog->findChild<QAbstractItemView *>(QStringLiteral("listView")))
        view->clearSelection();
    if (auto *name = SettingsOpenDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->clear();
    if (const QString folder = LastSettingsFolder(); !folder.isEmpty())
        SettingsOpenDialog->setDirectory(folder);
    if (SettingsOpenDialog->exec() != QDialog::Accepted)
        return;
    LoadSettingsFromFile(ChosenFile(SettingsOpenDialog));
}

void TMain::SaveSettingsClick()
{
    RunFocusedExitHandler();
    PrepareFileDialog(SettingsSaveDialog, QFileDialog::AcceptSave, settingsSaveFilter);
    const QString lastName = SettingsSaveDialog->property(LAST_FILE_NAME_PROPERTY).toString();
    if (const QString folder = LastSettingsFolder(); lastName.isEmpty() && !folder.isEmpty())
        SettingsSaveDialog->setDirectory(folder);
    SettingsSaveDialog->selectFile(lastName);
    if (SettingsSaveDialog->exec() != QDialog::Accepted)
        return;
    const QString chosen = ChosenFile(SettingsSaveDialog);
    SettingsSaveDialog->setProperty(LAST_FILE_NAME_PROPERTY, chosen);

    const QString path = SettingsSavePath(chosen, settingsFileExtension);
    if (!MayWriteFile(path))
        return;

    // Every memory control, enabled or not, with its value as the report writes it.
    QList<QByteArray> lines;
    for (const ReportEntry &entry : ReportEntries())
        lines << SettingsFileLine(entry.controlName, entry.value);

    const SaveResult saved = SaveSettingsFile(path, SettingsFileContents(lines));
    if (saved.outcome == SaveResult::Saved)
        FileValuesKnown(path);
    if (saved.outcome == SaveResult::OpenFailed) {
        ShowErrorMessage(QStringLiteral("Error opening file for writing\n") + saved.reason);
    } else if (saved.outcome == SaveResult::WriteFailed) {
        QString message = QStringLiteral("Error writing to settings file\n") + saved.reason;
        if (!saved.oldContentsCopy.isEmpty())
            message += QLatin1Char('\n') +
                       tr("A copy of the old contents is kept in '%1'.").arg(saved.oldContentsCopy);
        ShowErrorMessage(message);
    } else {
        RememberFile(path);
    }
}

void TMain::LoadSettingsFromFile(const QString &path)
{
    // Reading runs on the window's thread: a file that tells no size (of
    // /proc or /sys) is refused rather than read up to the size limit.
    QFile file;
    QString reason;
    if (!OpenSettingsFileForReading(file, path, &reason, SizelessFiles::Refuse)) {
        ShowErrorMessage(QStringLiteral("Error opening file '") + path +
                             QStringLiteral("' for reading\n") + reason,
                         ApplicationTitle());
        return;
    }

    // A value still in its control is a step of its own before the file's.
    RunFocusedExitHandler();
    const MemoryImage before = settingsImage;
    const SettingsDocument documentBefore = Document();
    QList<QWidget *> controls;
    QList<SettingsControl> described;
    for (QWidget *widget : Components()) {
        if (!ParseMemoryControlName(widget->objectName()).isMemoryControl)
            continue;
        auto *list = qobject_cast<QComboBox *>(widget);
        controls << widget;
        described << SettingsControl{widget->objectName(), list && IsToneList(list),
                                     list ? list->count() : 0};
    }

    LimitedInput input(file);
    // The marks are shown once the whole file is in, not after every line.
    valueStateHeld = true;
    const SettingsSeries series =
        ReadSettingsFile(input, described, [&](const SettingsAssignment &line) {
            QWidget *control = controls.at(line.control);
            if (auto *list = qobject_cast<QComboBox *>(control)) {
                if (!line.accepted)
                    return;
                list->setCurrentIndex(line.item);
                RunExitHandler(list);
            } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
                SetChangeHandler(edit, &TMain::IgnoreChange);
                if (line.accepted) {
                    edit->setText(line.text);
                    RunExitHandler(edit);
                }
                SetChangeHandler(edit, &TMain::MemEditChange);
            }
        });
    valueStateHeld = false;
    ShowValueState();
    if (input.Failed()) {
        // It grew past the size limit while it was read, or a read failed.
        ShowImage(before);
        ShowErrorMessage(
            tr("Error reading file '%1'\n%2\nNothing was loaded.").arg(path, input.errorString()),
            ApplicationTitle());
        return;
    }
    if (series == SettingsSeries::None) {
        ShowErrorMessage(tr("'%1' is not a RURe4 settings file. Nothing was loaded.")
                             .arg(QFileInfo(path).fileName()),
                         ApplicationTitle());
        return;
    }
    FileValuesKnown(path);
    RecordWindowChange(before, tr("Load Settings"), &documentBefore);
    RememberFile(path);
}
