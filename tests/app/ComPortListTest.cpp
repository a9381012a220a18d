#include "app/ComPortList.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QStringList textsOf(const std::vector<ComPortItem>& items)
{
    QStringList texts;
    for (const ComPortItem& item : items)
        texts.append(item.text + QLatin1Char('=') + item.value);
    return texts;
}

TEST(ComPortListTest, PortsAreListedByNumberWithTheirKind)
{
    struct Case {
        const char* name;
        std::vector<SerialPortEntry> ports;
        QStringList items;  // text=value
    };
    const Case cases[] = {
        {"ordered by number, not by the system's order",
         {{"\\Device\\Serial2", "COM10"}, {"\\Device\\Serial1", "COM3"}, {"\\Device\\Serial0", "COM1"}},
         {"1 - (Serial)=1", "3 - (Serial)=3", "10 - (Serial)=10"}},
        {"port names compare without case", {{"\\Device\\Serial0", "com4"}}, {"4 - (Serial)=4"}},
        {"only COM1 to COM99", {{"\\Device\\Serial0", "COM100"}, {"\\Device\\Serial1", "COM99"}}, {"99 - (Serial)=99"}},
        {"only the plain port name form",
         {{"\\Device\\Serial0", "COM03"}, {"\\Device\\Serial1", "COM 5"}, {"\\Device\\Serial2", "LPT1"}}, {}},
        {"the first of two values decides", {{"\\Device\\Silabser0", "COM5"}, {"\\Device\\Serial0", "COM5"}},
         {"5 - (USB)=5"}},
        {"the USB bridge wins over the virtual driver", {{"\\Device\\Silabser_Npdrv", "COM2"}}, {"2 - (USB)=2"}},
        {"driver kinds, case ignored",
         {{"\\Device\\SILABSER3", "COM3"}, {"\\Device\\npdrv7", "COM7"}, {"\\Device\\Serial0", "COM1"}},
         {"1 - (Serial)=1", "3 - (USB)=3", "7 - (Virtual)=7"}},
        {"no serial port", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textsOf(ComPortItems(c.ports)), c.items) << c.name;
}

TEST(SerialPortNumberingTest, FixedPortsKeepTheirNumberOthersTakeTheNextFree)
{
    struct Case {
        const char* name;
        std::vector<SystemSerialPort> ports;
        std::vector<SerialPortEntry> numbered;
    };
    const Case cases[] = {
        {"ttyS<k> is COM<k+1>, then the rest",
         {{"ttyUSB0", "cp210x"}, {"ttyS1", "serial8250"}, {"ttyS0", "serial8250"}},
         {{"\\Device\\serial8250", "COM1"}, {"\\Device\\serial8250", "COM2"}, {"\\Device\\Silabser_ttyUSB0", "COM3"}}},
        {"free numbers below a fixed port are used first, in name order",
         {{"ttyS4", "serial8250"}, {"ttyUSB0", "ftdi_sio"}, {"ttyACM0", "cdc_acm"}},
         {{"\\Device\\serial8250", "COM5"}, {"\\Device\\cdc_acm", "COM1"}, {"\\Device\\ftdi_sio", "COM2"}}},
        {"a port whose name only starts like a fixed port is numbered too",
         {{"ttySAC0", "samsung-uart"}, {"ttyS0", ""}},
         {{"\\Device\\ttyS0", "COM1"}, {"\\Device\\samsung-uart", "COM2"}}},
        {"no port", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberSerialPorts(c.ports), c.numbered) << c.name;
}

TEST(SerialPortNumberingTest, TheUsbBridgeReadsAsUsbInTheBox)
{
    const auto items = ComPortItems(NumberSerialPorts({{"ttyUSB0", "cp210x"}, {"ttyS0", "serial8250"}}));
    EXPECT_EQ(textsOf(items), QStringList({"1 - (Serial)=1", "2 - (USB)=2"}));
}

} // namespace
