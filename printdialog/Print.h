#pragma once

#include "print/Report.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class EditGuard;
class QFileDialog;
class QFontDialog;
class QLineEdit;
class QPrintDialog;
class QPrinter;

namespace Ui
{
class TPrintForm;
}

// The print dialog: the report's left and top margins in millimetres, the
// paper orientation, the printer setup and the report font; "Print" prints
// the settings report of the entries its caller gives it.
class TPrintForm : public QDialog
{
    Q_OBJECT

public:
    // What the dialog prints, given by the window that opens it.
    struct Inputs {
        // Chooses the report font; its current font is the font printed. The
        // caller keeps it, so that a font chosen once stays chosen.
        QFontDialog *fontDialog = nullptr;
        // The report's entries, asked for when "Print" is pressed.
        std::function<QList<ReportEntry>()> entries;
        // Stores a value the user has half typed, as leaving its control
        // would, before the report takes the entries; may be empty.
        std::function<void()> storePendingEdit;
    };

    explicit TPrintForm(Inputs given, QWidget *parent = nullptr);
    ~TPrintForm() override;

    void FormCreate();
    void PrintButtonClick();
    void SelectPrinterButtonClick();
    void FontButtonClick();

    // The margin guard: forwards to the margin edits' guard, whose checks
    // are the margin rules.
    void MarginEditKeyPress(QLineEdit *sender, QChar &key);
    void MarginEditEnter(QLineEdit *sender);
    void MarginEditKeyUpDown(QLineEdit *sender);
    void MarginEditMouseUpDown(QLineEdit *sender);
    void MarginEditMouseMove(QLineEdit *sender);
    void MarginEditChange(QLineEdit *sender);
    void IgnoreChange(QLineEdit *sender);

    // A margin edit's change handler is MarginEditChange except while the
    // guard puts a text back; the guard keeps which is in place.
    using EditChangeHandler = void (TPrintForm::*)(QLineEdit *);
    EditChangeHandler ChangeHandler(QLineEdit *edit) const;

    // The orientation group's item: 0 "Portrait", 1 "Landscape".
    int OrientationIndex() const;
    void SetOrientationIndex(int index);

    // The platform's printer setup for the shared printer.
    QPrintDialog *PrinterSetupDialog = nullptr;
    // Asks for the file when the report is written as a PDF file.
    QFileDialog *PdfSaveDialog = nullptr;

private:
    // Asks for the PDF file to write; empty when the user cancels.
    QString AskPdfFileName();

    Inputs inputs;
    std::unique_ptr<Ui::TPrintForm> ui;
    // Destroyed before the edits it watches.
    std::unique_ptr<EditGuard> marginGuard;
};
