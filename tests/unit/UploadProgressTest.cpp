// The percent of an upload follows what the device has taken, not what was handed to the local
// socket, against a simulated device that takes the data slowly.

#include "platform/ftp/FtpClient.h"
#include "platform/ftp/FtpProgress.h"
#include "support/DeviceSimulator.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

const QString user = QStringLiteral("admin");
const QString password = QStringLiteral("Pg4secretPw");

// Notes, with each percent, how much of the file the device has stored by then.
class DeviceSideProgress : public FtpProgress {
public:
    explicit DeviceSideProgress(QString stored) : storedFile(std::move(stored)) {}
    bool ReportPercent(int percent) override
    {
        seen.push_back({percent, QFileInfo(storedFile).size()});
        return false;
    }
    void ReportSendRate(qint64 count, quint32) override { shownCounts.push_back({count, QFileInfo(storedFile).size()}); }

    struct Seen {
        qint64 reported;
        qint64 stored;
    };
    QString storedFile;
    std::vector<Seen> seen;
    std::vector<Seen> shownCounts;
};

TEST(UploadProgressTest, ThePercentFollowsWhatTheDeviceHasTaken)
{
    // A firmware image of 2 MiB to a device that takes 512 KiB a second.
    constexpr qint64 size = 2048 * 1024;
    constexpr int bytesPerSecond = 512 * 1024;
    // What may lie between the two ends: the device's own small receive buffer, and what the
    // simulated device has read but not yet written to its file.
    constexpr qint64 margin = 256 * 1024;
    const QJsonObject slow{{"type", "slow_transfer"}, {"bytes_per_second", bytesPerSecond}};
    DeviceSimulator device({{"user", user}, {"password", password}, {"faults", QJsonArray{slow}}});
    ASSERT_TRUE(device.Start()) << device.ErrorText().toStdString();
    QTemporaryDir local;
    const QString file = local.filePath("image.bin");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(size, 'x'));
    }
    FtpClient client;
    client.SetHostname("127.0.0.1");
    client.SetPort(device.Port());
    client.SetUsername(user);
    client.SetPassword(password);
    client.SetIdleTimeoutMs(20000);
    ASSERT_TRUE(client.Connect()) << client.LastErrorText().toStdString();
    ASSERT_TRUE(client.ChangeRemoteDir("bin"));
    DeviceSideProgress progress(device.FilePath("bin/Slow.bin"));
    client.SetProgress(&progress);
    ASSERT_TRUE(client.PutFile(file, "Slow.bin")) << client.LastErrorText().toStdString();

    ASSERT_FALSE(progress.seen.empty());
    EXPECT_EQ(progress.seen.back().reported, 100);
    for (const auto& [percent, stored] : progress.seen) {
        EXPECT_LE(percent * size / 100 - margin, stored) << percent << " % shown with " << stored << " bytes stored";
    }
    for (const auto& [count, stored] : progress.shownCounts) {
        EXPECT_LE(count - margin, stored) << count << " bytes shown with " << stored << " bytes stored";
    }
}

} // namespace
