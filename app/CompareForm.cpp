/*
 * Compares the window's values with another side and lets the user take over chosen ones. Each
 * source, the defaults, the unit or a file, sets other and otherName and then calls
 * ShowDifferences, which lists settingsImage against other. A read that fails returns before
 * either is set, so the earlier comparison stays on the screen. The rows carry their control's
 * index under Qt::UserRole, from which TakeChosenValues gathers the checked ones and changes the
 * window in one step.
 */
#include "app/CompareForm.h"

#include "app/Application.h"
#include "app/MainForm.h"
#include "dialogs/MessageText.h"
#include "dialogs/Messages.h"
#include "link/ComPort.h"
#include "model/ControlNames.h"
#include "model/Differences.h"
#include "model/MemoryControls.h"
#include "settings/FileDialogFilters.h"
#include "settings/SettingsFileAccess.h"
#include "settings/WindowlessSettings.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

// These are the logical numbers, used for texts, data and check marks; the constructor moves the
// page to the front on the screen only. The labels in ShowDifferences must follow this order.
enum Column { SettingColumn, MemoryColumn, WindowColumn, OtherColumn, PageColumn };

} // namespace

TCompareForm::TCompareForm(TMain *window) : QDialog(window), window(window)
{
    setObjectName(QStringLiteral("CompareForm"));
    setWindowTitle(tr("Compare"));

    auto *layout = new QVBoxLayout(this);
    auto *sources = new QHBoxLayout;
    sources->addWidget(new QLabel(tr("Compare the window with:"), this));
    auto *unitButton = new QPushButton(tr("The &Unit"), this);
    unitButton->setObjectName(QStringLiteral("CompareUnitButton"));
    unitButton->setToolTip(tr("Reads the unit's settings now; nothing is written to it."));
    connect(unitButton, &QPushButton::clicked, this, [this] { CompareWithUnit(); });
    auto *fileButton = new QPushButton(tr("A Settings &File…"), this);
    fileButton->setObjectName(QStringLiteral("CompareFileButton"));
    connect(fileButton, &QPushButton::clicked, this, &TCompareForm::CompareWithChosenFile);
    auto *defaultsButton = new QPushButton(tr("The Factory &Defaults"), this);
    defaultsButton->setObjectName(QStringLiteral("CompareDefaultsButton"));
    connect(defaultsButton, &QPushButton::clicked, this, &TCompareForm::CompareWithDefaults);
    sources->addWidget(unitButton);
    sources->addWidget(fileButton);
    sources->addWidget(defaultsButton);
    sources->addStretch(1);
    layout->addLayout(sources);

    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("CompareSummary"));
    summary->setWordWrap(true);
    // It names a file: the name as it is, never markup.
    summary->setTextFormat(Qt::PlainText);
    layout->addWidget(summary);

    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("CompareList"));
    list->setAccessibleName(tr("Differences"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    // The page comes first on the screen; the columns keep their numbers.
    list->setColumnCount(PageColumn + 1);
    // moveSection takes places on the screen, which still equal the logical numbers at this point:
    // section 4 goes to place 0, and the order becomes page, setting, memory, window, other. The
    // columns must exist by then, hence the column count above.
    list->header()->moveSection(PageColumn, SettingColumn);
    // Both values share the room the names leave, so that neither is past
    // the right edge; a value cut short is whole in its tooltip.
    list->header()->setStretchLastSection(false);
    // Resize modes go by logical number, so the move above does not affect them.
    for (int column : {PageColumn, SettingColumn, MemoryColumn})
        list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    for (int column : {WindowColumn, OtherColumn})
        list->header()->setSectionResizeMode(column, QHeaderView::Stretch);
    layout->addWidget(list, 1);

    auto *buttons = new QDialogButtonBox(this);
    auto *allButton = buttons->addButton(tr("Check &All"), QDialogButtonBox::ActionRole);
    allButton->setObjectName(QStringLiteral("CompareAllButton"));
    // The lambda is needed because clicked carries the button's checked state: connected directly,
    // ChooseAll would receive false from this button and clear every check.
    connect(allButton, &QPushButton::clicked, this, [this] { ChooseAll(true); });
    takeButton = buttons->addButton(tr("&Take Checked Values"), QDialogButtonBox::ApplyRole);
    takeButton->setObjectName(QStringLiteral("CompareTakeButton"));
    takeButton->setToolTip(tr("The window takes the other side's value for every checked "
                              "setting; Edit > Undo takes them back."));
    connect(takeButton, &QPushButton::clicked, this, &TCompareForm::TakeChosenValues);
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(tr("Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    resize(620, 420);
}

void TCompareForm::CompareWithDefaults()
{
    other = defaultImage;
    otherName = tr("Factory default");
    ShowDifferences();
}

// The unit is read into a local image, so a failed read leaves the values of the last comparison
// whole. That matters because TakeChosenValues takes from other.
bool TCompareForm::CompareWithUnit()
{
    MemoryImage unit{};
    if (!window->ReadUnit(unit))
        return false;
    other = unit;
    const QString serial = window->ShownUnitSerialNumber();
    // The port names the unit when no serial number is shown: on port P1 the heading is "Unit
    // (P1)", or with serial 0012 "Unit, serial 0012 (P1)".
    otherName = serial.isEmpty() ? tr("Unit (%1)").arg(window->ComPort->Port())
                                 : tr("Unit, serial %1 (%2)").arg(serial, window->ComPort->Port());
    ShowDifferences();
    return true;
}

// The file is read into windowless controls, so the main window's values do not change. Each of
// the three failures shows its message and returns before other is set.
bool TCompareForm::CompareWithFile(const QString &path)
{
    QFile file;
    QString reason;
    if (!OpenSettingsFileForReading(file, path, &reason, SizelessFiles::Refuse)) {
        ShowErrorMessage(tr("Error opening file '%1' for reading\n%2").arg(path, reason),
                         ApplicationTitle());
        return false;
    }
    // The values the window would hold after loading the file: a line the
    // file lacks or the reader refuses leaves the window's value.
    WindowlessControls controls;
    controls.LoadControlsFromImage(settingsImage);
    controls.SetImage(settingsImage);
    LimitedInput input(file);
    const SettingsSeries series = LoadSettingsIntoControls(input, controls);
    // A read error is tested before the series, because a file broken off early may also look like
    // no settings file, and the message would then give the wrong reason.
    if (input.Failed()) {
        ShowErrorMessage(tr("Error reading file '%1'\n%2").arg(path, input.errorString()),
                         ApplicationTitle());
        return false;
    }
    if (series == SettingsSeries::None) {
        ShowErrorMessage(tr("'%1' is not a RURe4 settings file. Nothing to compare.")
                             .arg(QFileInfo(path).fileName()),
                         ApplicationTitle());
        return false;
    }
    other = controls.Image();
    otherName = QFileInfo(path).fileName();
    ShowDifferences();
    return true;
}

// Closing the dialog without a choice keeps the present comparison. The result of CompareWithFile
// is not needed here, as it shows its own errors.
void TCompareForm::CompareWithChosenFile()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("CompareOpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(NameFiltersFromPairs(settingsOpenFilter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    CompareWithFile(dialog.selectedFiles().constFirst());
}

// The rows are made anew each time, so checks set earlier are lost. other and otherName must
// already describe the side to compare with.
void TCompareForm::ShowDifferences()
{
    listed = DifferingControls(settingsImage, other);
    list->clear();
    list->setHeaderLabels({tr("Setting"), tr("Memory"), tr("This window"), otherName, tr("Page")});
    // The column may be too narrow for a long file name, so the heading has it in a tooltip too.
    list->headerItem()->setToolTip(OtherColumn, PlainToolTip(otherName));
    for (int control : listed) {
        const QString name = MainWindowMemoryControls().at(control).name;
        auto *row = new QTreeWidgetItem(list);
        row->setText(SettingColumn, window->Caption(control));
        row->setText(MemoryColumn, MemoryKey(name));
        row->setText(PageColumn, window->PageCaption(window->PageOfControl(control)));
        // A value too long for its column (the 32-digit pattern) is whole in
        // its tooltip.
        for (const auto &[column, image] :
             {std::pair{WindowColumn, &settingsImage}, std::pair{OtherColumn, &other}}) {
            const QString shown = window->ShownText(control, *image);
            row->setText(column, shown);
            row->setToolTip(column, PlainToolTip(shown));
        }
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // Setting a state is what makes the check box appear. Rows start unchecked, so no value is
        // taken that the user did not choose.
        row->setCheckState(SettingColumn, Qt::Unchecked);
        row->setData(SettingColumn, Qt::UserRole, control);
    }
    // In the text for several settings the count is filled in first and the name last, so a "%2"
    // within a file name is not taken for a place to fill: 3 and "a.rure4" give "3 settings differ
    // from: a.rure4."
    if (listed.isEmpty())
        summary->setText(tr("No setting differs from: %1.").arg(otherName));
    else if (listed.size() == 1)
        summary->setText(
            tr("1 setting differs from: %1. Check it to take its value.").arg(otherName));
    else
        summary->setText(tr("%1 settings differ from: %2. Check those whose value the window "
                            "should take.")
                             .arg(listed.size())
                             .arg(otherName));
    takeButton->setEnabled(!listed.isEmpty());
}

void TCompareForm::ChooseAll(bool chosen)
{
    for (int index = 0; index < list->topLevelItemCount(); ++index)
        list->topLevelItem(index)->setCheckState(SettingColumn,
                                                 chosen ? Qt::Checked : Qt::Unchecked);
}

// Controls are gathered from the rows' data and not from their positions. Before the first
// comparison there are no rows, so nothing happens.
void TCompareForm::TakeChosenValues()
{
    QList<int> chosen;
    for (int index = 0; index < list->topLevelItemCount(); ++index) {
        const QTreeWidgetItem *row = list->topLevelItem(index);
        if (row->checkState(SettingColumn) == Qt::Checked)
            chosen << row->data(SettingColumn, Qt::UserRole).toInt();
    }
    if (chosen.isEmpty())
        return;
    // All chosen controls go to the window in a single call, so one Undo takes them back together.
    window->ApplyWindowChange(WithControlsTaken(settingsImage, other, chosen),
                              tr("Take Compared Values"));
    // other is still the same side, so this lists what remains different from it.
    ShowDifferences();
}
