#pragma once

#include <QDialog>
#include <QHash>

#include <memory>

class EditGuard;
class QFileDialog;
class QLineEdit;
class QPrintDialog;
class QPrinter;

namespace Ui
{
class TPrintForm;
}

// The print dialog: the report's left and top margins in millimetres, the
// paper orientation, the printer setup and the report font; "Print" prints
// the settings report of the main window's memory controls.
class TPrintForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPrintForm(QWidget *parent = nullptr);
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
    // guard puts a text back.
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
    void SetChangeHandler(QLineEdit *edit, EditChangeHandler handler);
    // Asks for the PDF file to write; empty when the user cancels.
    QString AskPdfFileName();

    std::unique_ptr<Ui::TPrintForm> ui;
    QHash<QLineEdit *, EditChangeHandler> changeHandlers;
    // Destroyed before the edits it watches.
    std::unique_ptr<EditGuard> marginGuard;
};
