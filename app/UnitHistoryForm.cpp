#include "app/UnitHistoryForm.h"

#include "ui_UnitHistory.h"

#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidgetItem>

namespace
{

QString Firmware(const RecordedAction &action)
{
    if (action.firmwareBefore.isEmpty() || action.firmwareAfter.isEmpty() ||
        action.firmwareBefore == action.firmwareAfter)
        return action.firmwareAfter.isEmpty() ? action.firmwareBefore : action.firmwareAfter;
    return action.firmwareBefore + QStringLiteral(" \u2192 ") + action.firmwareAfter;
}

QString Time(const RecordedAction &action)
{
    return action.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A record's text in one line: a table cell shows no more.
QString Cell(const QString &text)
{
    return text.simplified();
}

} // namespace

TUnitHistoryForm::TUnitHistoryForm(const Inputs &inputs, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TUnitHistoryForm>()), inputs(inputs)
{
    ui->setupUi(this);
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
        ShowUnit(serial);
        return;
    }
    const int asked = ++request;
    waiting = true;
    ui->LoadLastHeldButton->setEnabled(false);
    ui->StateLabel->setText(tr("Reading the record of %1 ...").arg(serial));
    QPointer<TUnitHistoryForm> self(this);
    inputs.history(
        serial, [self, asked, serial](const QList<RecordedAction> &actions, const QString &error) {
            // Only the answer to the last question counts.
            if (self && asked == self->request)
                self->ShowActions(serial, actions, error);
        });
}

void TUnitHistoryForm::ShowActions(const QString &serial, const QList<RecordedAction> &newestFirst,
                                   const QString &error)
{
    waiting = false;
    shownSerial = serial;
    QTableWidget *table = ui->HistoryTable;
    table->setRowCount(0);
    table->setRowCount(int(newestFirst.size()));
    for (int row = 0; row < newestFirst.size(); ++row) {
        const RecordedAction &action = newestFirst.at(row);
        const QStringList cells{Time(action),          Cell(action.station),
                                Cell(action.usbPath),  Cell(action.command),
                                Cell(action.result),   Cell(action.operatorName),
                                Cell(Firmware(action))};
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    lastHeld = LastHeldMemories(newestFirst);
    shownActions = newestFirst;
    int known = 0;
    for (int value : lastHeld)
        known += value >= 0 ? 1 : 0;
    ui->LoadLastHeldButton->setEnabled(known > 0);
    if (!error.isEmpty())
        ui->StateLabel->setText(tr("The record cannot be read: %1").arg(error));
    else if (newestFirst.isEmpty())
        ui->StateLabel->setText(tr("The record holds no action on %1.").arg(serial));
    else
        ui->StateLabel->setText((newestFirst.size() == 1
                                     ? tr("1 action on %1").arg(serial)
                                     : tr("%1 actions on %2").arg(newestFirst.size()).arg(serial)) +
                                tr("; what it last held is known for %1 of its %2 memories.")
                                    .arg(known)
                                    .arg(RECORDED_MEMORY_COUNT));
}

void TUnitHistoryForm::LoadLastHeldButtonClick()
{
    if (lastHeld.isEmpty() || !inputs.loadLastHeld)
        return;
    ui->StateLabel->setText(inputs.loadLastHeld(shownActions));
}
