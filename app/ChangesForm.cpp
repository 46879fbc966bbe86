/*
 * Fills two lists of differing settings, one against the unit and one against the named file.
 * ShowChanges works out which controls differ on each side, hands them to Fill and words the
 * summary above each list; the constructor builds the widgets and calls it once, and later calls
 * bring the lists up to date. Fill turns the controls into rows of text and rebuilds a list only
 * when that text has changed. Each row carries its control's index under Qt::UserRole in the
 * setting column, which both the jump to a setting and the restoring of the row in use rely on.
 */
#include "app/ChangesForm.h"

#include "app/MainForm.h"
#include "link/ComPort.h"
#include "model/ControlNames.h"
#include "model/Differences.h"
#include "model/MemoryControls.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Fill builds its header and its rows in this order, and its loops count on PageColumn being first
// and WindowColumn last. A new column needs a place in all of these.
enum Column { PageColumn, SettingColumn, MemoryColumn, OtherColumn, WindowColumn };

QTreeWidget *NewList(const QString &name, QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(true);
    return list;
}

QLabel *NewSummary(const QString &name, QWidget *parent)
{
    auto *summary = new QLabel(parent);
    summary->setObjectName(name);
    summary->setWordWrap(true);
    // It names a file: the name as it is, never markup.
    summary->setTextFormat(Qt::PlainText);
    return summary;
}

// The tab is made without a parent; QTabWidget::addTab takes it over. The summary and list, made
// as children of the dialog, become the tab's, and the stretch of 1 gives the list the spare
// height.
QWidget *NewTab(QLabel *summary, QTreeWidget *list)
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(summary);
    layout->addWidget(list, 1);
    summary->setParent(tab);
    list->setParent(tab);
    return tab;
}

} // namespace

TChangesForm::TChangesForm(TMain *window) : QDialog(window), window(window)
{
    setObjectName(QStringLiteral("ChangesForm"));
    setWindowTitle(tr("Changes"));
    setModal(false);

    auto *layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("ChangesTabs"));
    unitSummary = NewSummary(QStringLiteral("UnitChangesSummary"), this);
    unitList = NewList(QStringLiteral("UnitChangesList"), this);
    unitList->setAccessibleName(tr("Changes from the unit"));
    fileSummary = NewSummary(QStringLiteral("FileChangesSummary"), this);
    fileList = NewList(QStringLiteral("FileChangesList"), this);
    fileList->setAccessibleName(tr("Changes from the file"));
    tabs->addTab(NewTab(unitSummary, unitList), tr("From the &Unit"));
    tabs->addTab(NewTab(fileSummary, fileList), tr("From the &File"));
    layout->addWidget(tabs, 1);

    // Both lists share one handler, since the row itself says which control it stands for,
    // whatever its position or tab.
    for (QTreeWidget *list : {unitList, fileList})
        connect(list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *row) {
            // The member has to be named through this: the constructor's parameter of the same
            // name hides it and is not captured.
            this->window->GoToSetting(row->data(SettingColumn, Qt::UserRole).toInt());
        });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *close = buttons->button(QDialogButtonBox::Close);
    close->setText(tr("Close"));
    // Enter on a row goes to its setting; it does not close the window.
    close->setAutoDefault(false);
    close->setDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    resize(640, 360);
    // This comes last because ShowChanges writes to both lists and both summaries, which have no
    // value until the lines above have set them.
    ShowChanges();
}

// The numbers in controls must be valid indexes into MainWindowMemoryControls(), as at() does not
// accept others. The other side's text comes from the image given, the window's from
// settingsImage, both through ShownText, so the two cells of a row read alike.
void TChangesForm::Fill(QTreeWidget *list, const QList<int> &controls, const QString &otherName,
                        const MemoryImage &other, const QList<int> &unknown)
{
    // The other side's name is part of the header, so a file of another name gets a rebuilt list
    // even when its rows are the same.
    const QStringList header{tr("Page"), tr("Setting"), tr("Memory"), otherName, tr("This window")};
    QList<QStringList> rows;
    for (int control : controls)
        rows << QStringList{
            window->PageCaption(window->PageOfControl(control)), window->Caption(control),
            MemoryKey(MainWindowMemoryControls().at(control).name),
            unknown.contains(control) ? tr("not known") : window->ShownText(control, other),
            window->ShownText(control, settingsImage)};
    // Unchanged, the list is left as it is: its row in use, its scrolling.
    QList<QStringList> shown;
    // What is shown now is read back from the widget itself, so no second copy of the rows has to
    // be kept in step with it.
    for (int index = 0; index < list->topLevelItemCount(); ++index) {
        QStringList cells;
        for (int column = PageColumn; column <= WindowColumn; ++column)
            cells << list->topLevelItem(index)->text(column);
        shown << cells;
    }
    // A new list has a single column, so its header cannot equal the five labels here, and the
    // first call sets them even when there are no rows.
    QStringList shownHeader;
    for (int column = 0; column < list->columnCount(); ++column)
        shownHeader << list->headerItem()->text(column);
    if (rows == shown && header == shownHeader)
        return;

    // The row in use stays in use while it is listed.
    const QTreeWidgetItem *current = list->currentItem();
    // The index is taken before clear() deletes the items, after which current points to nothing.
    // -1 matches no control, so without a row in use none is chosen again.
    const int currentControl = current ? current->data(SettingColumn, Qt::UserRole).toInt() : -1;
    list->clear();
    list->setHeaderLabels(header);
    // rows was built from controls one for one, so the same index gives a row's texts and its
    // control.
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const int control = controls.at(index);
        auto *row = new QTreeWidgetItem(list, rows.at(index));
        row->setData(SettingColumn, Qt::UserRole, control);
        // A long value is shown whole in its tooltip.
        row->setToolTip(OtherColumn, row->text(OtherColumn).toHtmlEscaped());
        row->setToolTip(WindowColumn, row->text(WindowColumn).toHtmlEscaped());
        if (control == currentControl)
            list->setCurrentItem(row);
    }
    // The last column is left out, as NewList lets it stretch over the remaining width.
    for (int column = PageColumn; column < WindowColumn; ++column)
        list->resizeColumnToContents(column);
}

// unit is null while nothing is known of the unit. Fill takes its image by reference, so the
// window's own values then stand in for the unit's.
void TChangesForm::ShowChanges()
{
    const MemoryImage *unit = window->UnitValues();
    const UnitMarks marks = window->MarksAgainstTheUnit();
    // The two groups are joined and sorted, so that the rows run in control order and not in two
    // blocks: differing 2 and 9 with unknown 5 are listed as 2, 5, 9.
    QList<int> listed = marks.differing + marks.unknown;
    std::sort(listed.begin(), listed.end());
    Fill(unitList, listed, tr("Unit"), unit ? *unit : settingsImage, marks.unknown);
    const QList<int> &fromUnit = marks.differing;
    // The order of the tests matters: no unit chosen, then nothing known of it, then values partly
    // unknown, and only then the plain counts. "No setting differs" is thus said only when no
    // value is unknown. One setting and several have separate texts because the verb changes with
    // the count, not just the "(s)" ending.
    if (window->CurrentUnit().isEmpty())
        unitSummary->setText(window->NoChosenUnitText());
    else if (!unit)
        unitSummary->setText(tr("Nothing is known of the unit on %1: this window has not "
                                "read it or written to it yet (Get or Send).")
                                 .arg(window->ComPort->Port()));
    else if (!marks.unknown.isEmpty())
        unitSummary->setText(
            tr("The unit's value is not known for %n setting(s): a Send stopped part-way or a "
               "Reset was not confirmed; Get reads them.",
               nullptr, int(marks.unknown.size())) +
            (fromUnit.isEmpty()
                 ? QString()
                 : QLatin1Char(' ') + tr("Differing from the unit as last read or written: "
                                         "%n setting(s).",
                                         nullptr, int(fromUnit.size()))));
    else if (fromUnit.isEmpty())
        unitSummary->setText(tr("No setting differs from the unit as last read or written."));
    else if (fromUnit.size() == 1)
        unitSummary->setText(tr("1 setting differs from the unit as last read or written."));
    else
        unitSummary->setText(tr("%n settings differ from the unit as last read or written.",
                                nullptr, int(fromUnit.size())));
    unitList->setEnabled(unit != nullptr);

    const SettingsDocument &document = window->Document();
    // An empty name means that there is no file to compare with, so document.values is not
    // compared and the list stays empty under the heading "File".
    const QList<int> fromFile =
        document.name.isEmpty() ? QList<int>() : DifferingControls(document.values, settingsImage);
    Fill(fileList, fromFile, document.name.isEmpty() ? tr("File") : document.name, document.values);
    // In the text for several settings, tr() puts in the count first and arg() the name
    // afterwards, so a "%n" within a file name is left as it is.
    if (document.name.isEmpty())
        fileSummary->setText(tr("No file is named in the title: load or save a settings "
                                "file to list the differences from it."));
    else if (fromFile.isEmpty())
        fileSummary->setText(
            tr("No setting differs from %1 as last loaded or saved.").arg(document.name));
    else if (fromFile.size() == 1)
        fileSummary->setText(
            tr("1 setting differs from %1 as last loaded or saved.").arg(document.name));
    else
        fileSummary->setText(
            tr("%n settings differ from %1 as last loaded or saved.", nullptr, int(fromFile.size()))
                .arg(document.name));
    fileList->setEnabled(!document.name.isEmpty());
}
