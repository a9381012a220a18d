/*
 * Checks how btnBeginClick dispatches a run on a RecordingForm: which family workflow runs for
 * each model, what job value it receives, which checks stop a run before it starts, and what state
 * the form is in during and after a run. RecordingForm records each workflow reached in ran and
 * each job in jobs. The tests rely on its body callback running inside the run, so they can
 * inspect or act on the form mid-run to cancel, nest a run or throw. selectModel fills in the file
 * and an address before each click.
 */
#include "app/ComboValues.h"
#include "models/DeviceTypes.h"
#include "models/ModelQueries.h"
#include "support/window/RecordingForm.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QDate>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

class RunDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Models entry and the firmware file are written before the form starts, so start-up
        // reads them.
        installation.writeFile("Quillmark.ini", "[Models]\nC4430=1\n");
        installation.writeFile("fw/firmware.bin", "image");
        form = StartForm<RecordingForm>(installation);
    }
    // The model with a file, and a device address for the network models.
    void selectModel(int id)
    {
        // An ASSERT inside this void helper returns only from the helper, so the calling test
        // keeps running after a failed selection.
        SetComboValue(form->ui->cbCorvaneType, QString::number(id));
        ASSERT_EQ(form->SelectedModelId(), id);
        form->ui->edFlashFile->setText(installation.path("fw/firmware.bin"));
        form->ui->edtIPAddress->setText("127.0.0.1");
    }

    TestInstallation installation;
    std::unique_ptr<RecordingForm> form;
};

TEST_F(RunDispatchTest, EveryModelReachesItsFamilyWorkflow)
{
    // Expected family per model: network if IsNetworkModel(id, false), otherwise adapter if
    // IsAdapterModel(id), otherwise run-file, with exactly one entry per click.
    for (int id = 0; id < DeviceCount; ++id) {
        selectModel(id);
        form->ran.clear();
        form->btnBeginClick();
        const QString expected = IsNetworkModel(id, false) ? "network" : IsAdapterModel(id) ? "adapter" : "run-file";
        EXPECT_EQ(form->ran, QStringList{expected}) << id;
    }
    // The network run's own nested restore run reaches the network workflow the same way.
    selectModel(10);
    form->ran.clear();
    // On the first network run, body starts the chained restore with the current job. Its nested
    // run adds a second "network" entry, and body skips that inner call because ran then has two
    // entries.
    form->body = [&] {
        if (form->ran.size() == 1) {
            EXPECT_TRUE(form->lastChained->restore(form->JobFromControls()));
        }
    };
    form->btnBeginClick();
    EXPECT_EQ(form->ran, (QStringList{"network", "network"}));
}

// The network run gets what the controls and the job's switches held when "&Begin" was pressed,
// in one value.
TEST_F(RunDispatchTest, TheRunsJobHoldsTheControlsAndSwitches)
{
    selectModel(13);
    form->ui->edtIPAddress->setText("127.0.0.9");
    // The port text is trimmed before conversion, so " 2121 " becomes 2121.
    form->ui->edtFTPPort->setText(" 2121 ");
    form->ui->edtUserName->setText("tech");
    form->ui->edtPassword->setText("pw 1");
    form->ui->cbxUsePassiveMode->setChecked(true);
    // A checked group box sets upgradeMap or upgradeLogic. Each file path is passed through
    // whether or not its group is checked, as logicSource shows.
    form->ui->grpbxTabulon->setChecked(true);
    form->ui->edtDatabaseFile->setText("/maps/site.tbq");
    form->ui->grpbxCLogic->setChecked(false);
    form->ui->edtCLogicFile->setText("/logic/site.clogic");
    form->EraseOnly = true;
    form->NoEraseWait = true;
    form->ShowExtraDetails = true;
    form->btnBeginClick();

    ASSERT_EQ(form->jobs.size(), 1u);
    const UploadJob& job = form->jobs.front();
    EXPECT_EQ(job.file, installation.path("fw/firmware.bin"));
    EXPECT_EQ(job.modelId, 13);
    EXPECT_EQ(job.address, "127.0.0.9");
    EXPECT_EQ(job.ftpPort, 2121);
    EXPECT_EQ(job.user, "tech");
    EXPECT_EQ(job.password, "pw 1");
    EXPECT_TRUE(job.passiveMode);
    EXPECT_TRUE(job.upgradeMap);
    EXPECT_EQ(job.mapSource, "/maps/site.tbq");
    EXPECT_FALSE(job.upgradeLogic);
    EXPECT_EQ(job.logicSource, "/logic/site.clogic");
    EXPECT_TRUE(job.eraseOnly);
    EXPECT_TRUE(job.noEraseWait);
    EXPECT_FALSE(job.consoleMode);
    EXPECT_TRUE(job.showExtraDetails);
    // showOptionDetails and resetWaitCount keep their defaults because nothing here sets them.
    EXPECT_FALSE(job.showOptionDetails);
    EXPECT_EQ(job.resetWaitCount, 0);

    // A blank port is the FTP default.
    form->ui->edtFTPPort->clear();
    // Each click adds another job, so the second one is at the back of the list.
    form->btnBeginClick();
    ASSERT_EQ(form->jobs.size(), 2u);
    EXPECT_EQ(form->jobs.back().ftpPort, 21);
}

TEST_F(RunDispatchTest, ARunStartsFromAFreshState)
{
    selectModel(4);
    form->AddLog("old line");
    form->SetResultsCaption(rcError);
    form->SetProgress(70);
    form->ErrorFlags = efFlashing;
    form->LastResult = 5;
    QString captionSeen;
    int progressSeen = -1;
    QString memoSeen = "unset";
    // body records what the workflow sees. The caption, progress and memo set above must already
    // be reset when it runs.
    form->body = [&] {
        captionSeen = form->ui->gbxResults->title();
        progressSeen = form->Progress();
        memoSeen = form->ui->redStatus->toPlainText();
    };
    form->btnBeginClick();

    EXPECT_EQ(captionSeen, " Results Log ");
    EXPECT_EQ(progressSeen, 0);
    EXPECT_EQ(memoSeen, "");
    EXPECT_TRUE(form->ui->edProgress->isEnabled());
    EXPECT_TRUE(form->ui->edRetryProgress->isEnabled());
    // Status.ini gets Complete=0 before the workflow runs; the default of -1 would show the key
    // was missing.
    EXPECT_EQ(IniFile(installation.path("Status.ini")).ReadInteger("Status", "Complete", -1), 0);
    EXPECT_EQ(form->ErrorFlags, efFlashing);  // neither is reset by the dispatcher
    EXPECT_EQ(form->LastResult, 5);
}

TEST_F(RunDispatchTest, AMissingFileShowsTheBoxAndStartsNothing)
{
    // An empty path, a file that does not exist and a directory are all treated as missing.
    for (const QString& file : {QString(), installation.path("fw/absent.bin"), installation.path("fw")}) {
        selectModel(4);
        form->ui->edFlashFile->setText(file);
        form->AddLog("kept");
        form->SetResultsCaption(rcDone);
        installation.prompts->errorBoxes.clear();
        form->ran.clear();

        form->btnBeginClick();

        EXPECT_TRUE(form->ran.isEmpty());
        EXPECT_EQ(installation.prompts->errorBoxes,
                  QStringList{"File Does not exist. Please select\nan existing file and try again."});
        // Only the file box is cleared. Memo, caption and flags stay, and Status.ini is not
        // written, so this check comes before the fresh-state reset.
        EXPECT_EQ(form->ui->edFlashFile->text(), "");
        EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - Done ");
        EXPECT_TRUE(form->ui->redStatus->toPlainText().endsWith("kept"));
        EXPECT_EQ(form->ErrorFlags, 0);
        EXPECT_FALSE(QFile::exists(installation.path("Status.ini")));
    }
}

TEST_F(RunDispatchTest, ANetworkRunWithoutAWholeAddressShowsTheBoxAndStartsNothing)
{
    for (int id : {4, 10, 13, 14}) {
        // An all-zero address, a truncated one, an empty one and a host name are all rejected for
        // each of these models.
        for (const char* address : {"0.0.0.0", "127.0.0.", "", "localhost"}) {
            SCOPED_TRACE(std::to_string(id) + " " + address);
            selectModel(id);
            form->ui->edtIPAddress->setText(address);
            form->AddLog("kept");
            form->SetResultsCaption(rcDone);
            installation.prompts->errorBoxes.clear();
            form->ran.clear();
            form->ErrorFlags = 0;

            form->btnBeginClick();

            EXPECT_TRUE(form->ran.isEmpty());
            EXPECT_EQ(installation.prompts->errorBoxes, QStringList{"Invalid IP Address\nPlease enter a valid address."});
            EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - Done ");
            EXPECT_TRUE(form->ui->redStatus->toPlainText().endsWith("kept"));
            // Unlike a missing file, a rejected address sets ErrorFlags to efFlashing.
            EXPECT_EQ(form->ErrorFlags, efFlashing);
            EXPECT_FALSE(QFile::exists(installation.path("Status.ini")));
        }
    }
    // The other families have no address to check.
    selectModel(0);
    form->ui->edtIPAddress->setText("0.0.0.0");
    form->ran.clear();
    form->btnBeginClick();
    EXPECT_EQ(form->ran, QStringList{"adapter"});
}

TEST_F(RunDispatchTest, CancelWhileBusyIsSeenByTheWorkflowAtItsNextPoll)
{
    selectModel(0);
    QStringList linesAtCancel;
    // body acts as a busy workflow. A timer clicks Cancel after 10 ms, which can only happen
    // because AddLog lets pending events run, and the loop polls LastResult until the cancel sets
    // ResultCancelled.
    form->body = [&] {
        form->LastResult = 0;
        form->SetBusy(true);
        QTimer::singleShot(10, [&] { QTest::mouseClick(form->ui->btnCancel, Qt::LeftButton); });
        while (form->LastResult != ResultCancelled)
            form->AddLog("working");
        linesAtCancel = form->ui->redStatus->toPlainText().split('\n');
        EXPECT_TRUE(form->ui->btnCancel->isEnabled());  // busy until the workflow leaves
        form->SetBusy(false);
    };
    form->show();
    form->btnBeginClick();

    ASSERT_GE(linesAtCancel.size(), 3);
    EXPECT_EQ(linesAtCancel.mid(linesAtCancel.size() - 3),
              (QStringList{"*** Process Cancelled", "\tFirmware may not be properly loaded and device may not run",
                           "\tReload firmware again"}));
    EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - Cancelled ");
    // After the workflow's own SetBusy(false), Cancel is disabled again and the Cancelled caption
    // stays.
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
}

TEST_F(RunDispatchTest, UserClicksDuringARunDoNothingButTheNestedRunRuns)
{
    selectModel(4);
    form->show();
    // depth counts calls to body, so the nested run's body returns at once.
    int depth = 0;
    form->body = [&] {
        if (++depth > 1)
            return;
        // The run-file workflow keeps the window idle, so the buttons stay clickable.
        form->ui->btnBegin->setEnabled(true);
        form->ui->btnVerify->setEnabled(true);
        QTest::mouseClick(form->ui->btnBegin, Qt::LeftButton);
        QTest::mouseClick(form->ui->btnVerify, Qt::LeftButton);
        // The two clicks during the run start no further workflow: ran still holds only the first
        // entry.
        EXPECT_EQ(form->ran.size(), 1);
        EXPECT_FALSE(form->close());  // a close request is refused while the run goes on
        form->btnBeginClick();  // the program's own nested run
    };
    form->btnBeginClick();
    EXPECT_EQ(form->ran.size(), 2);
    // Once both runs have returned, the form no longer reports a run in progress.
    EXPECT_FALSE(form->RunInProgress());
}

TEST_F(RunDispatchTest, AnEscapingExceptionEndsAsAFailedRun)
{
    struct Case {
        const char* name;
        int model;
        bool busy;  // whether the workflow took the window busy before it threw
        std::function<void()> thrower;
        const char* line;
    };
    // A standard exception logs its what() text, while anything else thrown logs "an unknown
    // error".
    const Case cases[] = {
        {"a standard exception", 4, true, [] { throw std::runtime_error("disk on fire"); }, "Error: Due to: disk on fire"},
        {"any other exception", 4, true, [] { throw 42; }, "Error: Due to: an unknown error"},
        {"from a workflow that keeps the window idle", 9, false, [] { throw std::invalid_argument("bad text"); },
         "Error: Due to: bad text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectModel(c.model);
        form->ErrorFlags = 0;
        form->body = [&] {
            if (c.busy)
                form->SetBusy(true);
            c.thrower();
        };
        // Whether or not the workflow took busy, the run ends idle and failed: ERROR caption,
        // efFlashing flag, SystemHand sound, Cancel off, Begin's text restored and no override
        // cursor.
        form->btnBeginClick();
        EXPECT_TRUE(form->ui->redStatus->toPlainText().endsWith(c.line)) << form->ui->redStatus->toPlainText().toStdString();
        EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - ERROR! ");
        EXPECT_EQ(form->ErrorFlags, efFlashing);
        ASSERT_FALSE(installation.sound->played.isEmpty());
        EXPECT_EQ(installation.sound->played.last(), "SystemHand");
        EXPECT_FALSE(form->ui->btnCancel->isEnabled());
        EXPECT_EQ(form->ui->btnBegin->text(), "&Begin");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(form->RunInProgress());
    }
}

TEST_F(RunDispatchTest, TheHourglassShowsDuringTheRunOnly)
{
    selectModel(9);
    Qt::CursorShape during = Qt::ArrowCursor;
    form->body = [&] {
        // An ASSERT in the lambda returns only from the lambda, so the run still continues and
        // ends.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        during = QApplication::overrideCursor()->shape();
    };
    form->btnBeginClick();
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RunDispatchTest, TheLoggingClientFramesEachRun)
{
    // This replaces the fixture's Quillmark.ini and restarts the form, so the logging client is on
    // for the run.
    installation.writeFile("Quillmark.ini", "[Debug]\nLogResults=1\n");
    form = StartForm<RecordingForm>(installation);
    selectModel(4);
    form->body = [&] { form->AddLog("inside"); };
    form->btnBeginClick();

    const QString logFile = "Logs/Quillmark_" + QDate::currentDate().toString(Qt::ISODate) + ".csl";
    QStringList messages;
    for (const QString& line : QString::fromUtf8(installation.readFile(logFile)).split('\n', Qt::SkipEmptyParts))
        messages.append(line.mid(line.indexOf(' ') + 1));  // drop the time stamp
    const QString separator(60, '-');
    const QString reset(60, '=');
    // Rows of 60 characters frame the run twice. First come a dash row, the begin title and an
    // equals row, then a dash row, the run's own lines and a closing equals row.
    EXPECT_EQ(messages, (QStringList{separator, "Begin Corvane 6600 Upload", reset, separator, "inside", reset}));
}

} // namespace
