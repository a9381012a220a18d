// The main window while the device keeps the final reply of an image upload (as a device does
// while it checks or writes the image): it goes on processing events, and "&Cancel" ends the wait.

#include "network/FtpSession.h"
#include "network/Pd_ftp_progress.h"
#include "platform/ftp/FtpClient.h"
#include "support/DeviceSimulator.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using ::testing::Contains;

namespace {

const QString password = QStringLiteral("Pw4reply");

class FinalReplyWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QJsonArray faults{QJsonObject{{"type", "withhold_final_reply"}}};
        device = std::make_unique<DeviceSimulator>(
            QJsonObject{{"user", "admin"}, {"password", password}, {"faults", faults}});
        ASSERT_TRUE(device->Start()) << device->ErrorText().toStdString();
        form->ui->edtIPAddress->setText(QStringLiteral("127.0.0.1"));
        form->ui->edtFTPPort->setText(QString::number(device->Port()));
        form->ui->edtUserName->setText(QStringLiteral("admin"));
        form->ui->edtPassword->setText(password);
        ASSERT_TRUE(ConnectFtp(client, currentJob(), *form)) << client.LastErrorText().toStdString();
        ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));
        ticker.start(10);
    }

    bool upload()
    {
        QFile file(local.filePath(QStringLiteral("image.bin")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(500000, 'w'));
        file.close();
        return FtpUploadFile(client, progress, 0, QStringLiteral("BootImage.bin"), file.fileName(), currentJob(),
                             *form);
    }

    TestInstallation installation;
    std::unique_ptr<TMainForm> form = StartForm(installation);
    std::unique_ptr<DeviceSimulator> device;
    FtpClient client;
    // The job of the next call, as the window's controls and switches hold it; the callbacks read it.
    const UploadJob& currentJob()
    {
        job = form->JobFromControls();
        return job;
    }
    UploadJob job;
    MyFtpProgress progress{*form, job};
    QTemporaryDir local;
    QTimer ticker;  // an event due every 10 ms, as a user's input would be
};

TEST_F(FinalReplyWaitTest, TheWindowProcessesEventsWhileTheReplyIsAwaited)
{
    form->FtpIdleTimeoutMs = 3000;  // room for a loaded machine; the wait itself is what is measured
    form->ShowExtraDetails = true;  // logs when the wait ended without a reply
    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longestGap = 0;
    std::vector<qint64> gaps;
    int ticks = 0;
    bool waitOver = false;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        waitOver = waitOver || form->ui->redStatus->toPlainText().contains(QStringLiteral("Didn't get Final Reply"));
        if (!progress.TransferFinished || waitOver)
            return;
        if (lastTick < 0)
            clock.start();
        else {
            gaps.push_back(clock.elapsed() - lastTick);
            longestGap = std::max(longestGap, gaps.back());
        }
        lastTick = clock.elapsed();
        ++ticks;
    });

    EXPECT_TRUE(upload()) << "the device had the image; the upload goes on after a reconnect, as before\n"
                          << form->ui->redStatus->toPlainText().toStdString();
    // The ticker may have had no turn since the line was written: read the log itself.
    EXPECT_TRUE(form->ui->redStatus->toPlainText().contains(QStringLiteral("Didn't get Final Reply")));
    EXPECT_GE(lastTick, 1500) << "the wait lasts until the idle timeout";
    EXPECT_LT(longestGap, 200);
    EXPECT_GE(ticks, 10);
    // The ticker is due every 10 ms; the window gets its turn about every 20 ms. The median leaves
    // room for a loaded machine.
    ASSERT_FALSE(gaps.empty());
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_LE(gaps[gaps.size() / 2], 35);
}

TEST_F(FinalReplyWaitTest, CancelDuringTheWaitEndsTheUploadAtOnce)
{
    form->FtpIdleTimeoutMs = 30000;
    form->ShowExtraDetails = true;  // logs when the wait ended without a reply
    QElapsedTimer sincePress;
    qint64 waitEndedAfterPress = -1;
    QObject::connect(form->ui->redStatus, &QPlainTextEdit::textChanged, [&] {
        if (waitEndedAfterPress < 0 && sincePress.isValid() &&
            form->ui->redStatus->toPlainText().contains(QStringLiteral("Didn't get Final Reply")))
            waitEndedAfterPress = sincePress.elapsed();
    });
    bool pressedDuringWait = false;
    QTimer press;
    press.setSingleShot(true);
    QObject::connect(&press, &QTimer::timeout, [&] {
        pressedDuringWait = progress.TransferFinished;
        form->btnCancelClick();
        sincePress.start();
    });
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (progress.TransferFinished && !press.isActive() && !sincePress.isValid())
            press.start(300);
    });

    EXPECT_FALSE(upload());
    ASSERT_TRUE(sincePress.isValid());
    EXPECT_TRUE(pressedDuringWait);
    ASSERT_GE(waitEndedAfterPress, 0);
    // The transfer-info call of libcurl's own wait came once a second.
    EXPECT_LT(waitEndedAfterPress, 500) << "at the next heartbeat, not at the idle timeout of 30 s";
    EXPECT_EQ(form->LastResult, ResultCancelled);
    EXPECT_THAT(form->ui->redStatus->toPlainText().split(QLatin1Char('\n')),
                Contains(QStringLiteral("*** Process Cancelled")));
}

} // namespace
