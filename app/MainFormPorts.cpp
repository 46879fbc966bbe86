#include "app/MainForm.h"

#include "link/ComPort.h"

#include <QTimer>

void TMain::CheckPortTimerTimer()
{
    CheckPortTimer->setInterval(1000);
}

bool TMain::ScanPorts()
{
    return false;
}

void TMain::ComPortComboBoxChange(int) {}
