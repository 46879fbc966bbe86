/*
 * Opens the modal print dialog centred over the main window and gives it two callbacks: one lists
 * the memory controls with their present values, the other stores what is still being typed.
 */
#include "app/MainForm.h"

#include "dialogs/Anchors.h"
#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "printdialog/Print.h"

#include <QComboBox>
#include <QLineEdit>

void TMain::PrintSettingsClick()
{
    TPrintForm form(PrintFormInputs(), this);
    // Centred over the window; the dialog's frame is taken to be as wide as
    // this window's.
    const QRect main = frameGeometry();
    const QSize frame = main.size() - size();
    form.move(CentredOver(form.size() + frame, main));
    form.exec();
}

TPrintForm::Inputs TMain::PrintFormInputs()
{
    return {FontDialog, [this] { return ReportEntries(); }, [this] { RunFocusedExitHandler(); }};
}

QList<ReportEntry> TMain::ReportEntries() const
{
    QList<ReportEntry> entries;
    for (QWidget *widget : Components()) {
        if (!ParseMemoryControlName(widget->objectName()).isMemoryControl)
            continue;
        ReportEntry entry{widget->objectName(), QString(), widget->isEnabled()};
        // An edit is reported by the text it shows, stored or not; a list by the memory value of
        // its selected item, not by that item's text.
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            entry.value = edit->text();
        else if (auto *list = qobject_cast<QComboBox *>(widget))
            entry.value = QString::number(ListItemValue(IsToneList(list), list->currentIndex()));
        entries << entry;
    }
    return entries;
}
