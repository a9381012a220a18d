// The waits of a network upload run (the reset wait's passes, the clean-up's second) with the
// program's own sleeper, against the simulated device: the window keeps handling its events while
// the run waits, and what the run must refuse meanwhile stays refused.

#include "app/ComboValues.h"
#include "platform/sleeper/Sleeper.h"
#include "support/DeviceSimulator.h"
#include "support/HeaderFixtures.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const QString password = QStringLiteral("Wait_pw5");
const QString closeRefused =
    QStringLiteral("Cannot close while flashing.\nPlease first press cancel, however,\ndevice may be left unusable.");

// Notes when an event posted from another thread is handled on the window's thread.
class Receiver : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        handledAt = Clock::now();
        return true;
    }
    Clock::time_point handledAt{};
};

class RunWaitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.installDocuments();
        // Two passes of one second each: room for a post in the middle of the first.
        installation.writeFile("Quillmark.ini", "[Default]\nC6x00ResetTimeout=2\n");
        QDir().mkpath(installation.path("fw"));
        const QString image = installation.path("fw/C6600_2152.BIN");
        ASSERT_TRUE(fixtures::writeFile(image, fixtures::imageBytes(2.152f, 0x66000001, fixtures::patternBody(4000))));
        device = std::make_unique<DeviceSimulator>(QJsonObject{{"user", "admin"},
                                                               {"password", password},
                                                               {"erase_seconds", 0.1},
                                                               {"reset_delay", 0.05},
                                                               {"reset_downtime", 0.1}});
        ASSERT_TRUE(device->Start()) << device->ErrorText().toStdString();

        form = StartForm(installation);
        form->Context.sleeper = std::make_shared<EventLoopSleeper>();
        form->FtpIdleTimeoutMs = 2000;
        form->FtpShortIdleTimeoutMs = 2000;
        SetComboValue(form->ui->cbCorvaneType, "4");
        form->cbCorvaneTypeChange();
        form->ui->edtIPAddress->setText("127.0.0.1");
        form->ui->edtFTPPort->setText(QString::number(device->Port()));
        form->ui->edtUserName->setText("admin");
        form->ui->edtPassword->setText(password);
        form->ui->edFlashFile->setText(image);
        form->show();
    }

    bool resetWaitRunning() const { return form->ui->redStatus->toPlainText().endsWith("Waiting to verify version."); }

    TestInstallation installation;
    std::unique_ptr<DeviceSimulator> device;
    std::unique_ptr<TMainForm> form;
};

TEST_F(RunWaitsTest, AnEventPostedDuringAResetWaitPassIsHandledWithinThePass)
{
    Receiver receiver;
    std::atomic<bool> waitStarted = false;
    std::atomic<bool> runOver = false;
    Clock::time_point postedAt{};
    QObject::connect(form->ui->redStatus, &QPlainTextEdit::textChanged, [&] {
        if (resetWaitRunning())
            waitStarted = true;
    });
    // Another thread posts, as the window system does, a third of a second into the first pass.
    std::thread poster([&] {
        while (!waitStarted && !runOver)
            std::this_thread::sleep_for(5ms);
        if (runOver)
            return;
        std::this_thread::sleep_for(300ms);
        postedAt = Clock::now();
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    });
    QTest::mouseClick(form->ui->btnBegin, Qt::LeftButton);  // "&Begin" stays disabled until a verification
    form->btnBeginClick();
    runOver = true;
    poster.join();

    ASSERT_TRUE(waitStarted) << form->ui->redStatus->toPlainText().toStdString();
    ASSERT_NE(receiver.handledAt, Clock::time_point{}) << "never handled";
    // A blocking sleep would hold the event until the end of the one-second pass, 700 ms later.
    EXPECT_LT(receiver.handledAt - postedAt, 250ms);
    EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - Done ");
    EXPECT_EQ(form->ErrorFlags, 0);
}

TEST_F(RunWaitsTest, DuringTheWaitsCancelActsAndANewRunOrACloseIsRefused)
{
    QStringList actedIn;
    int boxesBefore = 0;
    QTimer user;  // what a person does while the run waits
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!form->RunInProgress())
            return;
        const bool inResetWait = resetWaitRunning() && form->ui->btnCancel->isEnabled();
        const bool inCleanUp = !form->ui->btnCancel->isEnabled() && form->ui->redStatus->toPlainText().contains("Process Cancelled");
        if ((inResetWait && !actedIn.contains("reset wait")) || (inCleanUp && !actedIn.contains("clean-up"))) {
            actedIn.append(inResetWait ? "reset wait" : "clean-up");
            const QString logBefore = form->ui->redStatus->toPlainText();
            boxesBefore = static_cast<int>(installation.prompts->errorBoxes.size());
            QTest::mouseClick(form->ui->btnBegin, Qt::LeftButton);
            QTest::mouseClick(form->ui->btnVerify, Qt::LeftButton);
            EXPECT_FALSE(form->close());
            EXPECT_EQ(installation.prompts->errorBoxes.mid(boxesBefore), QStringList{closeRefused});
            EXPECT_TRUE(form->ui->redStatus->toPlainText().startsWith(logBefore)) << "no new run cleared the log";
            if (inResetWait)
                QTest::mouseClick(form->ui->btnCancel, Qt::LeftButton);
        }
    });
    user.start(20);
    form->btnBeginClick();
    user.stop();

    EXPECT_EQ(actedIn, (QStringList{"reset wait", "clean-up"}));
    const QString log = form->ui->redStatus->toPlainText();
    const qsizetype cancelled = log.indexOf("*** Process Cancelled");
    ASSERT_GE(cancelled, 0) << log.toStdString();
    // The wait ends at its pass; the verification runs all the same.
    EXPECT_GT(log.indexOf("System Information - 127.0.0.1"), cancelled) << log.toStdString();
    EXPECT_EQ(device->Events("login").size(), 3u) << "the identification's, the upload's and the verification's; no other";
    EXPECT_FALSE(form->RunInProgress());
    EXPECT_TRUE(form->ui->btnBegin->isEnabled());
}

} // namespace
