#include "app/MainForm.h"

#include "link/ComPort.h"
#include "link/PortDiscovery.h"
#include "link/SysfsPorts.h"
#include "link/SystemRoot.h"
#include "ui_MainForm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>

void TMain::CheckPortTimerTimer()
{
    CheckPortTimer->stop();
    CheckPortTimer->setInterval(1000);

    // A device action holds the port open while a message window of the
    // identification or the firmware update lets events run. Renaming the
    // port then would switch the open port under the action, so the scan
    // waits for the first tick after the port is closed. A rebuild of the
    // open port list would move its items under the pointer, so the scan
    // also waits for the list to close.
    if (!ComPort->Connected() && !ui->ComPortComboBox->view()->isVisible()) {
        if (ScanPorts()) {
            QStringList items;
            QStringList serialNumbers;
            for (int index = 0; index < ui->ComPortComboBox->count(); ++index) {
                items << ui->ComPortComboBox->itemText(index);
                serialNumbers << portSerialNumbers.value(items.last());
            }
            const PortChoice choice =
                ChooseUnitPort(ComPort->Port(), chosenSerial, items, serialNumbers);
            if (choice.portName != ComPort->Port())
                SelectPort(choice.portName);
            ui->ComPortComboBox->setCurrentIndex(choice.selectedIndex);
            ShowPortListPlaceholder(items.isEmpty());
        }
        // While the unit chosen last is away, no other takes its place.
        const bool anyPort = !ComPort->Port().isEmpty();
        ui->GetSeriesButton->setEnabled(anyPort);
        ui->GetButton->setEnabled(anyPort);
        ui->SendButton->setEnabled(anyPort);
        ui->ResetButton->setEnabled(anyPort);
        UpdateStatusLine();
    }

    CheckPortTimer->start();
}

bool TMain::ScanPorts()
{
    const QString root = SystemRoot();
    const QStringList ports = SortPortNames(ListSystemPorts(root));
    const QString signature = PortSignature(ports);
    const bool changed = signature != lastPortSignature;
    lastPortSignature = signature;
    if (!changed)
        return false;

    QList<SerialPortDevice> devices;
    for (const QString &port : ports)
        devices << ReadPortDevice(root, port);
    portSerialNumbers.clear();
    for (const SerialPortDevice &device : devices)
        portSerialNumbers.insert(device.portName, device.serialNumber);
    ui->ComPortComboBox->clear();
    // Each item's text is its port name; the open list shows the unit's
    // serial number beside it.
    for (const QString &port : MatchingPortNames(devices)) {
        ui->ComPortComboBox->addItem(port);
        ui->ComPortComboBox->setItemData(ui->ComPortComboBox->count() - 1,
                                         PortListText(port, portSerialNumbers.value(port)),
                                         PORT_LIST_TEXT_ROLE);
    }
    // The open list is as wide as its longest text.
    QAbstractItemView *view = ui->ComPortComboBox->view();
    int widest = 0;
    for (int index = 0; index < ui->ComPortComboBox->count(); ++index)
        widest = std::max(
            widest, view->fontMetrics().horizontalAdvance(
                        ui->ComPortComboBox->itemData(index, PORT_LIST_TEXT_ROLE).toString()));
    view->setMinimumWidth(widest + 2 * view->fontMetrics().averageCharWidth() +
                          view->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Nothing is selected until the caller chooses the port.
    ui->ComPortComboBox->setCurrentIndex(-1);
    return true;
}

void TMain::ComPortComboBoxChange(int index)
{
    // While a device action holds the port, the selector stays on that port.
    if (ComPort->Connected()) {
        ui->ComPortComboBox->setCurrentIndex(ui->ComPortComboBox->findText(ComPort->Port()));
        return;
    }
    const QString port = ui->ComPortComboBox->itemText(index);
    if (port != ComPort->Port())
        SelectPort(port);
}

void TMain::SelectPort(const QString &port)
{
    ComPort->SetPort(port);
    if (!port.isEmpty())
        chosenSerial = portSerialNumbers.value(port);
    // "Current Series" belongs to the device on the port it was read from.
    ui->SeriesEdit->clear();
    lastActionResult.clear();
    UpdateStatusLine();
    // The marks against the unit are against the unit now chosen.
    ShowValueState();
}
