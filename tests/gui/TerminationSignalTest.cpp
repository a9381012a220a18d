// SIGINT, SIGTERM and SIGHUP to the window: a run under way is cancelled as "&Cancel" cancels it,
// then the window closes as "E&xit" closes it, with its settings saved.

#include "app/ComboValues.h"
#include "platform/ini/IniFile.h"
#include "platform/signals/TerminationSignals.h"
#include "support/window/RecordingForm.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

// Handles events until the condition holds or five seconds have passed.
bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class TerminationSignalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.installDocuments();
        installation.writeFile("fw/a.bin", "image");
    }

    // A window on screen as a person has it, with the signals handled as the program handles them.
    void startWindow()
    {
        termination = std::make_unique<TerminationSignals>();
        ASSERT_TRUE(termination->Installed());
        form = StartForm<RecordingForm>(installation);
        QObject::connect(termination.get(), &TerminationSignals::Requested, form.get(),
                         [this](int) { form->TerminationRequested(); });
        form->show();
    }

    IniFile settings() const { return IniFile(installation.path("Quillmark.ini")); }
    QStringList memo() const { return form->ui->redStatus->toPlainText().split('\n'); }

    TestInstallation installation;
    std::unique_ptr<TerminationSignals> termination;
    std::unique_ptr<RecordingForm> form;
};

TEST_F(TerminationSignalTest, TheFirstSignalCancelsTheRunThenClosesTheWindowWithItsSettingsSaved)
{
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        QFile::remove(installation.path("Quillmark.ini"));
        startWindow();
        // An adapter model: its "&Begin" is ready as soon as a file is chosen.
        SetComboValue(form->ui->cbCorvaneType, "0");
        form->cbCorvaneTypeChange();
        ASSERT_EQ(form->SelectedModelId(), 0);
        form->ui->edFlashFile->setText(installation.path("fw/a.bin"));
        ASSERT_TRUE(form->ui->btnBegin->isEnabled());
        bool cancelled = false;
        bool shownDuringTheRun = false;
        form->body = [&] {
            form->SetBusy(true);
            ::raise(signalNumber);
            cancelled = eventually([&] { return form->RunCancelled(); });
            shownDuringTheRun = form->isVisible();
            form->SetBusy(false);
        };
        QTest::mouseClick(form->ui->btnBegin, Qt::LeftButton);

        EXPECT_EQ(form->ran, QStringList{"adapter"});
        EXPECT_TRUE(cancelled);
        EXPECT_TRUE(shownDuringTheRun) << "the window waits for the run to end";
        EXPECT_TRUE(eventually([&] { return !form->isVisible(); }));
        EXPECT_EQ(memo().filter("*** Process Cancelled").size(), 1);
        EXPECT_EQ(settings().ReadString("Default", "FirmwareDirectory", "unset"), installation.path("fw/"));
        EXPECT_TRUE(installation.readFile("Status.ini").contains("Complete=4"));
        form.reset();
        termination.reset();
    }
}

TEST_F(TerminationSignalTest, ASignalToAnIdleWindowClosesIt)
{
    startWindow();
    form->ui->edtUserName->setText("tech");
    ::raise(SIGTERM);
    EXPECT_TRUE(eventually([&] { return !form->isVisible(); }));
    EXPECT_TRUE(form->ran.isEmpty());
    EXPECT_TRUE(memo().filter("*** Process Cancelled").isEmpty()) << "nothing ran that could be cancelled";
    EXPECT_EQ(settings().ReadString("Default", "User", "unset"), "tech");
}

} // namespace
