#include "app/SerialSettings.h"
#include "platform/ini/IniFile.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SerialSettingsTest : public ::testing::Test {
protected:
    SerialSettings read(const QByteArray& content)
    {
        const QString path = dir.filePath(QStringLiteral("Quillmark.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        return ReadSerialSettings(IniFile(path));
    }

    QTemporaryDir dir;
};

TEST_F(SerialSettingsTest, MissingKeysReadAsTheDefaults)
{
    const SerialSettings s = read("");
    EXPECT_EQ(BaudRateItems().at(s.BaudRate), "115200");
    EXPECT_EQ(DataBitsItems().at(s.DataBits), "8");
    EXPECT_EQ(ParityItems().at(s.Parity), "none");
    EXPECT_EQ(StopBitsItems().at(s.StopBits), "1     ");
    EXPECT_EQ(ModemTypeItems().at(s.ModemType), "YModem");
    EXPECT_EQ(s.Timeout, "5000");
    EXPECT_EQ(s.Retries, "10");
    EXPECT_EQ(s.PresendDelay, "50");
    EXPECT_EQ(s.WaitFactor, "1.0");
    EXPECT_EQ(s.PadBytes, "0");
    EXPECT_FALSE(s.SendCRC || s.EraseImageBuffer || s.SendPacketsTogether || s.VerboseOutput);
    EXPECT_TRUE(s == SerialSettings{});
}

TEST_F(SerialSettingsTest, StoredValuesAreReadAndIndexesOutsideTheirListGiveTheDefault)
{
    const SerialSettings s = read("[Default]\nBaudRate=7\nDataBits=0\nParity=2\nTimeout=250\nRetries=3\nModemType=1\n"
                                  "StopBits=2\nPresendDelay=75\nWaitFactor=2.5\nPadBytes=4\nSendCRC=1\n"
                                  "EraseImageBuffer=5\nSendPacketsTogether=0\nVerboseOutput=1\n");
    EXPECT_EQ(s.BaudRate, 7);
    EXPECT_EQ(s.DataBits, 0);
    EXPECT_EQ(s.Parity, 2);
    EXPECT_EQ(s.Timeout, "250");
    EXPECT_EQ(s.Retries, "3");
    EXPECT_EQ(s.ModemType, 1);
    EXPECT_EQ(s.StopBits, 2);
    EXPECT_EQ(s.PresendDelay, "75");
    EXPECT_EQ(s.WaitFactor, "2.5");
    EXPECT_EQ(s.PadBytes, "4");
    EXPECT_TRUE(s.SendCRC);
    EXPECT_TRUE(s.EraseImageBuffer);
    EXPECT_FALSE(s.SendPacketsTogether);
    EXPECT_TRUE(s.VerboseOutput);

    const SerialSettings bad =
        read("[Default]\nBaudRate=9\nDataBits=-1\nParity=3\nModemType=2\nStopBits=x\n");
    EXPECT_TRUE(bad == SerialSettings{});
}

TEST_F(SerialSettingsTest, KeysAreStoredInTheirOrderAsIndexesTextsAndFlags)
{
    SerialSettings s;
    s.BaudRate = 7;
    s.WaitFactor = QStringLiteral("2.5");
    s.VerboseOutput = true;
    const auto keys = SerialSettingsKeys(s);
    QStringList stored;
    for (const auto& [key, text] : keys)
        stored.append(key + QLatin1Char('=') + text);
    EXPECT_EQ(stored, QStringList({"BaudRate=7", "DataBits=1", "Parity=0", "Timeout=5000", "Retries=10", "ModemType=0",
                                   "StopBits=0", "PresendDelay=50", "WaitFactor=2.5", "PadBytes=0", "SendCRC=0",
                                   "EraseImageBuffer=0", "SendPacketsTogether=0", "VerboseOutput=1"}));
}

} // namespace
