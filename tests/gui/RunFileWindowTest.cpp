// The run-file upload as the window runs it: busy while it runs, "&Cancel" usable, the verdict shown.

#include "app/ComboValues.h"
#include "models/DeviceTypes.h"
#include "support/RunFileDevice.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Fixture that starts the main form with model J7 selected and a run file named in the flash-file
// box, ready for a run-file upload. Each test sets only the device port and the options it needs.
class RunFileWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both the device address and the PC prefix are loopback, so the upload goes to a device
        // in this same process.
        installation.writeFile("Quillmark.ini", "[Default]\nRunFileDeviceAddress=127.0.0.1\nRunFilePcPrefix=127.0.0.1\n");
        // 4 * 1048576 bytes is 4 MiB. A file this large gives the progress bar many steps, so the
        // cancel test can act past 20 while the send is still under way.
        installation.writeFile("update.RUN", QByteArray(4 * 1048576, 'r'));
        form = StartForm(installation);
        SetComboValue(form->ui->cbCorvaneType, QString::number(ModelJ7));
        // The assertion ends setup if the combo did not take the J7 value, because every test
        // relies on that model.
        ASSERT_EQ(form->SelectedModelId(), ModelJ7);
        form->ui->edFlashFile->setText(installation.path("update.RUN"));
    }

    // Splits the status log into lines, so tests can compare whole lines or the tail of the log.
    QStringList logLines() const { return form->ui->redStatus->toPlainText().split(QLatin1Char('\n')); }
    void expectDone() const;

    TestInstallation installation;
    // Created in SetUp and owned by the fixture, so each test gets a fresh form.
    std::unique_ptr<TMainForm> form;
};

TEST_F(RunFileWindowTest, TheRunHoldsTheWindowBusyAndCancelStopsTheSend)
{
    // The device's file handler reads 4096 bytes at a time with a delay between reads. This slows
    // the transfer enough that progress passes 20 well before the end.
    RunFileDevice device({{"file", QJsonObject{{"read_size", 4096}, {"read_delay", 0.002}}}});
    ASSERT_TRUE(device.Start()) << device.ErrorText().toStdString();
    form->RunFilePort = device.Port();
    form->LastResult = ResultCancelled;  // left by an earlier run: this one starts afresh

    // Each flag starts opposite to its expected value. If the handler never runs, all three
    // expectations below fail.
    bool beginEnabled = true;
    bool verifyEnabled = true;
    bool cancelEnabled = false;
    // Pressed while the file goes out, once the bar moved past a fifth.
    QObject::connect(form->ui->ProgressBar, &QProgressBar::valueChanged, form.get(), [&](int value) {
        // The handler ignores values below 20 and the final 100. It also returns once Cancel is
        // disabled, so after its one click, later progress changes neither click again nor
        // overwrite the recorded states.
        if (value < 20 || value == 100 || !form->ui->btnCancel->isEnabled())
            return;
        beginEnabled = form->ui->btnBegin->isEnabled();
        verifyEnabled = form->ui->btnVerify->isEnabled();
        cancelEnabled = form->ui->btnCancel->isEnabled();
        // The click happens inside btnBeginClick's run. The run must therefore process events
        // while it sends for the cancel to be seen.
        form->ui->btnCancel->click();
    });
    form->btnBeginClick();

    EXPECT_FALSE(beginEnabled);
    EXPECT_FALSE(verifyEnabled);
    EXPECT_TRUE(cancelEnabled);
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains("*** Process Cancelled"));
    // The log must end with exactly these two error lines, in this order.
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{"Error: Uploading firmware", "Error: Last Response = Error uploading bytes"}));
    EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - ERROR! ");
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
    EXPECT_TRUE(form->ui->btnBegin->isEnabled());
    EXPECT_EQ(installation.sound->played, QStringList{"SystemHand"});
    // The device must first see the connection close. Only then can its event list show that no
    // "file" event was recorded for the cancelled send.
    ASSERT_TRUE(device.WaitForDisconnects());
    EXPECT_TRUE(device.Events("file").empty());
}

TEST_F(RunFileWindowTest, ARefusedConnectionIsReportedWithItsDetail)
{
    // The system picks a free port for listening. Closing it right away leaves a port on which a
    // connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    form->RunFilePort = probe.serverPort();
    probe.close();
    // With extra details on, the log gets a second line carrying the connection error text.
    form->ShowExtraDetails = true;
    form->btnBeginClick();

    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], "*** ERROR: Unable to Connect. Please that the proper connection steps have been followed.");
    // "*** ERROR: " is 11 characters. A size above 11 shows that some detail text follows the
    // prefix.
    EXPECT_TRUE(log[1].startsWith("*** ERROR: ") && log[1].size() > 11) << log[1].toStdString();
    EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - ERROR! ");
    EXPECT_EQ(form->ErrorFlags & efCommunication, efCommunication);
    EXPECT_TRUE(form->ui->btnBegin->isEnabled());
}

TEST_F(RunFileWindowTest, AnUploadFromBeginOrVerifyEndsDoneWithTheCompletionSteps)
{
    // The same form runs both passes, each against a new device. The sound list is cleared so
    // expectDone sees only this pass's sound.
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "Verify" : "Begin");
        installation.sound->played.clear();
        RunFileDevice device;
        ASSERT_TRUE(device.Start()) << device.ErrorText().toStdString();
        form->RunFilePort = device.Port();
        if (verify)
            form->btnVerifyClick();
        else
            form->btnBeginClick();
        expectDone();
        ASSERT_TRUE(device.WaitForDisconnects());
        // Each run must connect exactly once.
        EXPECT_EQ(device.Events("connect").size(), 1u);
    }
}

// Shared checks for a finished upload: exactly two log lines, the completion steps shown, the
// title set to Done, the exclamation sound, and Begin enabled again with Cancel disabled.
void RunFileWindowTest::expectDone() const
{
    EXPECT_EQ(logLines(), (QStringList{"Connection established", "Firmware successfully uploaded"}));
    EXPECT_TRUE(form->ui->redReminder->toPlainText().contains("*************** Completion Steps ****************"))
        << form->ui->redReminder->toPlainText().toStdString();
    EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - Done ");
    EXPECT_EQ(installation.sound->played, QStringList{"SystemExclamation"});
    EXPECT_TRUE(form->ui->btnBegin->isEnabled());
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
}

} // namespace
