/*
 * Runs the print dialog, from the margin edits to the finished job. The constructor ties the edits
 * to a guard that applies the margin rules, and the setup dialog works directly on the shared
 * printer, so what is chosen there holds for the next print. Pressing "Print" gathers the pending
 * value, orientation, entries, font and margins in that order, then prints either on the shared
 * printer or, when that one would write a PDF file without a name, on a temporary printer for a
 * file the user picks.
 */
#include "printdialog/Print.h"

#include "dialogs/MessageWindow.h"
#include "print/Margins.h"
#include "print/Report.h"
#include "printdialog/ReportPrinter.h"
#include "ui_Print.h"
#include "widgets/EditGuard.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace
{

const char *const DEFAULT_PDF_NAME = "RURe4 Settings.pdf";

void ShowError(const QString &message)
{
    ShowMessageWindow(QStringLiteral("Error"), message, QStringLiteral("OK"), MessageIcon::Error,
                      MessageButton::First);
}

// A text that gives no margin counts as 0 here.
double MarginOf(const QLineEdit *edit)
{
    // The guard leaves only readable margins in the edits.
    return ReadMargin(edit->text(), QLocale()).value_or(0);
}

} // namespace

TPrintForm::TPrintForm(Inputs given, QWidget *parent)
    : QDialog(parent), inputs(std::move(given)), ui(std::make_unique<Ui::TPrintForm>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The size comes from the form, so this has to follow setupUi.
    setFixedSize(size());

    PrinterSetupDialog = new QPrintDialog(SharedPrinter(), this);
    PrinterSetupDialog->setObjectName(QStringLiteral("PrinterSetupDialog"));
    // Printer, paper and orientation, or a file; which pages and how many
    // copies are the report's own affair.
    PrinterSetupDialog->setOptions(QAbstractPrintDialog::PrintToFile |
                                   QAbstractPrintDialog::PrintShowPageSize);
    // The setup only chooses; printing is this dialog's "Print".
    if (auto *buttons = PrinterSetupDialog->findChild<QDialogButtonBox *>()) {
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(tr("OK"));
    }

    PdfSaveDialog = new QFileDialog(this, tr("Print Settings to PDF File"));
    PdfSaveDialog->setObjectName(QStringLiteral("PdfSaveDialog"));
    PdfSaveDialog->setOption(QFileDialog::DontUseNativeDialog);
    // AskPdfFileName asks about overwriting with the program's own message window; without this
    // option the user would be asked twice.
    PdfSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    PdfSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    PdfSaveDialog->setFileMode(QFileDialog::AnyFile);
    PdfSaveDialog->setNameFilter(tr("PDF File (*.pdf)"));
    PdfSaveDialog->setDefaultSuffix(QStringLiteral("pdf"));

    // The checks are, in order, the test of a key, the test of the whole text, and the switch that
    // puts the change handler in or out of place. The fourth is left empty.
    marginGuard = std::make_unique<EditGuard>(EditGuard::Checks{
        [](const QLineEdit *, QChar key) { return MarginKeyPasses(key, QLocale()); },
        [](const QLineEdit *edit) { return ReadMargin(edit->text(), QLocale()).has_value(); },
        [this](QLineEdit *edit, bool on) {
            SetChangeHandler(edit, on ? &TPrintForm::MarginEditChange : &TPrintForm::IgnoreChange);
        },
        {}});
    for (QLineEdit *edit : {ui->LeftMarginEdit, ui->TopMarginEdit}) {
        marginGuard->Guard(edit);
        SetChangeHandler(edit, &TPrintForm::MarginEditChange);
        // The handler is looked up at each signal instead of being connected directly, so that a
        // switch made by the guard takes effect for the very next change of the text.
        connect(edit, &QLineEdit::textChanged, this,
                [this, edit] { (this->*ChangeHandler(edit))(edit); });
    }

    // The first edit is entered when the dialog opens, with its whole text
    // selected as entering an edit from the keyboard selects it.
    ui->LeftMarginEdit->selectAll();

    // The dialog closes as accepted whatever came of the print: PrintButtonClick returns nothing,
    // and a cancelled file choice or an error already shown ends here too.
    connect(ui->PrintButton, &QPushButton::clicked, this, [this] {
        PrintButtonClick();
        accept();
    });
    connect(ui->SelectPrinterButton, &QPushButton::clicked, this,
            &TPrintForm::SelectPrinterButtonClick);
    connect(ui->CancelButton, &QPushButton::clicked, this, &TPrintForm::reject);
    connect(ui->FontButton, &QPushButton::clicked, this, &TPrintForm::FontButtonClick);

    FormCreate();
}

TPrintForm::~TPrintForm() = default;

void TPrintForm::FormCreate()
{
    const bool portrait = SharedPrinter()->pageLayout().orientation() == QPageLayout::Portrait;
    SetOrientationIndex(portrait ? 0 : 1);
}

int TPrintForm::OrientationIndex() const
{
    return ui->LandscapeItem->isChecked() ? 1 : 0;
}

// Any index other than 1 selects portrait.
void TPrintForm::SetOrientationIndex(int index)
{
    (index == 1 ? ui->LandscapeItem : ui->PortraitItem)->setChecked(true);
}

void TPrintForm::SelectPrinterButtonClick()
{
    PrinterSetupDialog->exec();
}

// Works on the caller's font dialog, whose current font is what PrintButtonClick prints with. The
// font is noted before the dialog runs, so that cancelling can put it back.
void TPrintForm::FontButtonClick()
{
    QFontDialog *dialog = inputs.fontDialog;
    // Qt's dialog changes its current font while the user looks around;
    // only a confirmed choice may stay.
    const QFont chosen = dialog->currentFont();
    if (dialog->exec() == QDialog::Accepted)
        dialog->setCurrentFont(dialog->selectedFont());
    else
        dialog->setCurrentFont(chosen);
}

void TPrintForm::PrintButtonClick()
{
    // A value half typed into the window is stored, and shown as it is
    // stored, before the report takes it.
    if (inputs.storePendingEdit)
        inputs.storePendingEdit();

    QPrinter *printer = SharedPrinter();
    // The group in this dialog has the last word: it replaces an orientation chosen in the printer
    // setup. It is set before the page layout is copied below, so a PDF file gets it as well.
    printer->setPageOrientation(OrientationIndex() == 0 ? QPageLayout::Portrait
                                                        : QPageLayout::Landscape);
    // Unlike storePendingEdit, entries is called without a test and must be set; calling an empty
    // std::function throws.
    const QStringList lines = ReportLines(inputs.entries());
    const QFont font = inputs.fontDialog->currentFont();
    const double left = MarginOf(ui->LeftMarginEdit);
    const double top = MarginOf(ui->TopMarginEdit);

    // A printer that needs no file name is used as it is. If it fails, the message names the file
    // for PDF output and the printer otherwise.
    if (!PrinterNeedsFileName(*printer)) {
        if (PrintReport(*printer, lines, font, left, top))
            return;
        if (printer->outputFormat() == QPrinter::PdfFormat)
            ShowError(tr("Error writing to file '%1'")
                          .arg(QDir::toNativeSeparators(printer->outputFileName())));
        else
            ShowError(tr("Error printing to printer '%1'").arg(printer->printerName()));
        return;
    }

    const QString path = AskPdfFileName();
    if (path.isEmpty())
        return;
    // The chosen path goes to a printer of its own. Set on the shared printer, it would make
    // PrinterNeedsFileName false, and the next report would go to the same file without asking.
    QPrinter file(QPrinter::HighResolution);
    file.setOutputFormat(QPrinter::PdfFormat);
    file.setPageLayout(printer->pageLayout());
    file.setOutputFileName(path);
    if (!PrintReport(file, lines, font, left, top))
        ShowError(tr("Error writing to file '%1'").arg(QDir::toNativeSeparators(path)));
}

QString TPrintForm::AskPdfFileName()
{
    PdfSaveDialog->selectFile(QDir::home().filePath(QString::fromLatin1(DEFAULT_PDF_NAME)));
    if (PdfSaveDialog->exec() != QDialog::Accepted)
        return {};
    // An empty selection gives an empty path, which does not exist as a file and so reaches the
    // caller as a cancel.
    const QString path = PdfSaveDialog->selectedFiles().value(0);
    const QFileInfo target(path);
    // Only a result of 1 lets an existing file be overwritten; any other answer returns the empty
    // path, and nothing is printed.
    if (target.exists() && !target.isDir() &&
        ShowMessageWindow(QStringLiteral("Warning"), QStringLiteral("Overwrite existing file?"),
                          QStringLiteral("Yes\r\nNo"), MessageIcon::Question,
                          MessageButton::First) != 1)
        return {};
    return path;
}

void TPrintForm::MarginEditKeyPress(QLineEdit *sender, QChar &key)
{
    marginGuard->FilterKey(sender, key);
}

void TPrintForm::MarginEditEnter(QLineEdit *sender)
{
    marginGuard->Enter(sender);
}

void TPrintForm::MarginEditKeyUpDown(QLineEdit *sender)
{
    marginGuard->RememberCaret(sender);
}

void TPrintForm::MarginEditMouseUpDown(QLineEdit *sender)
{
    marginGuard->RememberCaret(sender);
}

void TPrintForm::MarginEditMouseMove(QLineEdit *sender)
{
    marginGuard->RememberCaret(sender);
}

void TPrintForm::MarginEditChange(QLineEdit *sender)
{
    marginGuard->CheckChange(sender);
}

// Stands in while the guard puts a text back, so that the guard's own change is not checked as if
// the user had made it.
void TPrintForm::IgnoreChange(QLineEdit *) {}

void TPrintForm::SetChangeHandler(QLineEdit *edit, EditChangeHandler handler)
{
    changeHandlers.insert(edit, handler);
}

// An edit without an entry gets IgnoreChange, so the result can be called without a null test.
TPrintForm::EditChangeHandler TPrintForm::ChangeHandler(QLineEdit *edit) const
{
    return changeHandlers.value(edit, &TPrintForm::IgnoreChange);
}
