#include "app/MainForm.h"

#include "app/Application.h"
#include "dialogs/MessageWindow.h"
#include "model/ControlNames.h"
#include "settings/FileDialogFilters.h"
#include "settings/SettingsReader.h"
#include "settings/SettingsWriter.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSaveFile>

namespace
{

// The save dialog offers the name it was last given.
const char *const LAST_FILE_NAME_PROPERTY = "lastFileName";

void ShowError(const QString &caption, const QString &message)
{
    ShowMessageWindow(caption, message, QStringLiteral("OK"), 3, 1);
}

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
    // emptied directly.
    if (auto *name = SettingsOpenDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->clear();
    if (SettingsOpenDialog->exec() != QDialog::Accepted)
        return;
    LoadSettingsFromFile(ChosenFile(SettingsOpenDialog));
}

void TMain::SaveSettingsClick()
{
    PrepareFileDialog(SettingsSaveDialog, QFileDialog::AcceptSave, settingsSaveFilter);
    SettingsSaveDialog->selectFile(
        SettingsSaveDialog->property(LAST_FILE_NAME_PROPERTY).toString());
    if (SettingsSaveDialog->exec() != QDialog::Accepted)
        return;
    const QString chosen = ChosenFile(SettingsSaveDialog);
    SettingsSaveDialog->setProperty(LAST_FILE_NAME_PROPERTY, chosen);

    const QString path = SettingsSavePath(chosen, settingsFileExtension);
    const QFileInfo target(path);
    if (target.exists() && !target.isDir() &&
        ShowMessageWindow(QStringLiteral("Warning"), QStringLiteral("Overwrite existing file?"),
                          QStringLiteral("Yes\r\nNo"), 1, 1) != 1)
        return;

    QList<QByteArray> lines;
    for (QWidget *widget : Components()) {
        if (!ParseMemoryControlName(widget->objectName()).isMemoryControl)
            continue;
        QString value;
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            value = edit->text();
        else if (auto *list = qobject_cast<QComboBox *>(widget))
            value = QString::number(IsToneList(list) ? ToneCode(list->currentIndex())
                                                     : list->currentIndex());
        lines << SettingsFileLine(widget->objectName(), value);
    }

    // The old file is replaced only once every line has been written.
    // Unbuffered, so that a short write shows at the line that it cut:
    // QSaveFile does not notice when its buffer is flushed only in part.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        ShowError(QStringLiteral("Error"), QStringLiteral("Error opening file for writing"));
        return;
    }
    if (!WriteSettingsFile(file, lines) || !file.commit()) {
        file.cancelWriting();
        ShowError(QStringLiteral("Error"), QStringLiteral("Error writing to settings file"));
    }
}

void TMain::LoadSettingsFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(ApplicationTitle(),
                  QStringLiteral("Error opening file '") + path + QStringLiteral("' for reading"));
        return;
    }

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

    ReadSettingsFile(file, described, [&](const SettingsAssignment &line) {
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
}
