#include "app/FrmMain.h"

#include "app/ComPortList.h"
#include "platform/serial/SerialPortSource.h"
#include "ui_FrmMain.h"

void TMainForm::FillComPorts()
{
    QComboBox* box = ui->cbCOMPort;
    box->clear();
    for (const ComPortItem& item : ComPortItems(Context.serialPorts->Ports()))
        box->addItem(item.text, item.value);
    if (box->count() > 0)
        box->setCurrentIndex(0);
}

void TMainForm::dxbrbtnRefreshPortsClick()
{
    FillComPorts();
}
