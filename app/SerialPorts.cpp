#include "FrmMain.h"

#include "platform/serial/SerialPortSource.h"
#include "ui_FrmMain.h"

void TMainForm::FillComPorts() {}

void TMainForm::dxbrbtnRefreshPortsClick()
{
    FillComPorts();
}
