/*
 * Shows one unit's recorded actions in a table and offers to load the memory values it last held.
 * Each request goes out through inputs.history under a running number; its answer reaches
 * ShowActions if the dialog still exists and no later request was made. ShowActions then fills the
 * table and the state line, and sets lastHeld and shownActions together from the same answer. The
 * load button relies on that pair: lastHeld decides whether there is anything to load,
 * shownActions is what gets passed on.
 */
#include "app/UnitHistoryForm.h"

#include "app/WindowRecord.h"
#include "record/RecordRow.h"
#include "ui_UnitHistory.h"

#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidgetItem>

namespace
{

QString Firmware(const RecordedAction &action)
{
    // One version is enough when the other is missing or both are equal: "4e" and "4e" give "4e",
    // an empty one and "4f" give "4f". With both empty the cell stays empty.
    if (action.firmwareBefore.isEmpty() || action.firmwareAfter.isEmpty() ||
        action.firmwareBefore == action.firmwareAfter)
        return action.firmwareAfter.isEmpty() ? action.firmwareBefore : action.firmwareAfter;
    return action.firmwareBefore + QStringLiteral(" \u2192 ") + action.firmwareAfter;
}

QString Time(const RecordedAction &action)
{
    return action.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The longest text a cell shows: the record's texts may be far longer than
// any action writes.
constexpr qsizetype CELL_LIMIT = 256;

// A record's text in one line: a table cell shows no more.
QString Cell(const QString &text)
{
    // Folding the white space comes before the cut, so line breaks and runs of blanks do not use
    // up the limit.
    return CutText(text.simplified(), CELL_LIMIT);
}

// The column that marks the actions still waiting to be sent.
constexpr int WAITING_COLUMN = 7;

} // namespace

TUnitHistoryForm::TUnitHistoryForm(const Inputs &inputs, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TUnitHistoryForm>()), inputs(inputs)
{
    ui->setupUi(this);
    ui->HistoryTable->setAccessibleName(tr("Unit history"));
    ui->HistoryTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->HistoryTable->horizontalHeader()->setStretchLastSection(true);
    connect(ui->ShowButton, &QPushButton::clicked, this, &TUnitHistoryForm::ShowButtonClick);
    connect(ui->LoadLastHeldButton, &QPushButton::clicked, this,
            &TUnitHistoryForm::LoadLastHeldButtonClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::close);
}

TUnitHistoryForm::~TUnitHistoryForm() = default;

void TUnitHistoryForm::ShowUnit(const QString &serial)
{
    ui->SerialEdit->setText(serial);
    // The values of a unit shown earlier go along with its rows, which leaves the load button
    // nothing to load.
    if (serial.isEmpty()) {
        ui->HistoryTable->setRowCount(0);
        lastHeld.clear();
        shownActions.clear();
        shownSerial.clear();
        ui->LoadLastHeldButton->setEnabled(false);
        ui->StateLabel->setText(
            tr("No unit with a serial number is chosen: type the unit's USB serial number."));
        ui->SerialEdit->setFocus();
        return;
    }
    ShowButtonClick();
}

void TUnitHistoryForm::ShowButtonClick()
{
    const QString serial = ui->SerialEdit->text();
    if (serial.isEmpty()) {
        // This does not loop: with an empty serial number ShowUnit returns before it would call
        // back here.
        ShowUnit(serial);
        return;
    }
    // With unit A asked for as 1 and unit B as 2, a late answer to 1 no longer matches request and
    // is dropped.
    const int asked = ++request;
    waiting = true;
    // Until the answer arrives, lastHeld and shownActions still belong to the unit shown before.
    ui->LoadLastHeldButton->setEnabled(false);
    ui->StateLabel->setText(tr("Reading the record of %1 ...").arg(serial));
    // The answer may come after the dialog is destroyed; the guarded pointer is null then, where a
    // plain one would dangle.
    QPointer<TUnitHistoryForm> self(this);
    inputs.history(serial, [self, asked, serial](const RecordAnswer &answer) {
        // Only the answer to the last question counts.
        if (self && asked == self->request)
            self->ShowActions(serial, answer);
    });
}

void TUnitHistoryForm::ShowActions(const QString &serial, const RecordAnswer &answer)
{
    const QList<RecordedAction> &newestFirst = answer.actions;
    const QString &error = answer.error;
    waiting = false;
    shownSerial = serial;
    QTableWidget *table = ui->HistoryTable;
    table->setRowCount(0);
    table->setRowCount(int(newestFirst.size()));
    for (int row = 0; row < newestFirst.size(); ++row) {
        const RecordedAction &action = newestFirst.at(row);
        const QStringList cells{
            Time(action),           Cell(action.station),
            Cell(action.usbPath),   Cell(ShownCommand(action.command)),
            Cell(action.result),    Cell(action.operatorName),
            Cell(Firmware(action)), answer.Waiting(action) ? tr("waiting") : QString()};
        // The order of cells is the order of the table's columns, and the waiting mark has to stay
        // at WAITING_COLUMN. The table takes ownership of each item.
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    table->setColumnHidden(WAITING_COLUMN, answer.waiting.isEmpty());
    // What waits here alone does not tell what the unit last held.
    lastHeld = answer.unreachable.isEmpty() ? LastHeldMemories(newestFirst) : QList<int>();
    shownActions = newestFirst;
    // A negative value stands for a memory nobody knows, while 0 is a known value: 12, -1, 0
    // counts as 2 known.
    int known = 0;
    for (int value : lastHeld)
        known += value >= 0 ? 1 : 0;
    ui->LoadLastHeldButton->setEnabled(known > 0);
    // The error is told first, because a failed read that brings no actions would otherwise look
    // like a unit without any.
    QString state;
    if (!error.isEmpty())
        state = tr("The record cannot be read: %1").arg(error);
    else if (newestFirst.isEmpty())
        state = tr("The record holds no action on %1.").arg(serial);
    else
        state =
            (newestFirst.size() == 1 ? tr("1 action on %1").arg(serial)
                                     : tr("%1 actions on %2").arg(newestFirst.size()).arg(serial)) +
            tr("; what it last held is known for %1 of its %2 memories.")
                .arg(known)
                .arg(RECORDED_MEMORY_COUNT);
    // Without a note the join leaves a blank at the end, which trimmed() takes off.
    ui->StateLabel->setText(QStringList{state, AnswerNote(answer)}.join(u' ').trimmed());
}

QString TUnitHistoryForm::AnswerNote(const RecordAnswer &answer)
{
    QStringList notes;
    if (!answer.unreachable.isEmpty())
        notes << tr("The shared record cannot be reached (%1): only the actions waiting on this "
                    "computer are shown.")
                     .arg(answer.unreachable);
    if (!answer.waiting.isEmpty())
        notes << tr("Still to be sent from this computer to the shared record: %1 (marked "
                    "\"waiting\").")
                     .arg(answer.waiting.size());
    // An empty note is removed again before the join, so that it adds no stray blank.
    notes << UnreadableRowsNote(answer.unreadable);
    notes.removeAll(QString());
    return notes.join(u' ');
}

void TUnitHistoryForm::LoadLastHeldButtonClick()
{
    // loadLastHeld may be left unset by the opener, and calling an empty std::function throws.
    if (lastHeld.isEmpty() || !inputs.loadLastHeld)
        return;
    ui->StateLabel->setText(inputs.loadLastHeld(shownActions));
}
