// Adapter flashing started from the window: "&Begin" and "&Verify" of an adapter model run it with
// the model's device word, and the window is idle again afterwards.

#include "app/ComboValues.h"
#include "support/SimulatedAdapter.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QDeadlineTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

struct WindowCase {
    const char* name;
    int modelId;
    const char* deviceWord;
    bool fromVerify;
};

void PrintTo(const WindowCase& value, std::ostream* os)
{
    *os << value.name;
}

class AdapterWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(AdapterWindowTest, TheRunFlashesTheModelAndLeavesTheWindowIdle)
{
    const WindowCase& c = GetParam();
    TestInstallation installation;
    installation.writeFile("Quillmark.ini", "[Models]\nC4430=1\n");
    installation.writeFile("fw/C5500_1_2.HEX", ":00000001FF\n");
    installation.writeFile("fw/C5500_2_2.HEX", ":00000001FF\n");
    SimulatedAdapter adapter(installation.folder());
    auto form = StartForm(installation);
    SetComboValue(form->ui->cbCorvaneType, QString::number(c.modelId));
    form->cbCorvaneTypeChange();  // as a choice in the box does
    ASSERT_EQ(form->SelectedModelId(), c.modelId);
    form->ui->edFlashFile->setText(installation.path("fw/C5500_1_2.HEX"));

    if (c.fromVerify)
        form->btnVerifyClick();
    else
        form->btnBeginClick();

    const QString word = QString::fromLatin1(c.deviceWord);
    const QStringList lines = form->ui->redStatus->toPlainText().split('\n');
    EXPECT_TRUE(lines.contains("Connecting to " + word + "...")) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), "Successfully Flashed " + word);
    EXPECT_EQ(adapter.calls().count("adapter_download_hex"), 2);
    EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - Done ");
    EXPECT_EQ(form->ui->ProgressBar->value(), 100);
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
    EXPECT_EQ(form->ErrorFlags, 0);
    EXPECT_EQ(installation.sound->played, QStringList{"SystemExclamation"});
}

INSTANTIATE_TEST_SUITE_P(Entries, AdapterWindowTest,
                         ::testing::Values(WindowCase{"Plain", 0, "Corvane", false},
                                           WindowCase{"Qx3", 5, "QX-III", false},
                                           WindowCase{"KvrPlus", 6, "Halcot KVR+", false},
                                           WindowCase{"M4430FromVerify", 11, "4430", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The library's calls block the window; a press of "&Cancel" during a slow erase is seen at the log
// line after it, and the run ends without connecting. The press is made once the library journaled
// the erase (it journals a call before it waits), so it falls inside the erase however slow the start.
TEST(AdapterWindowCancelTest, APressDuringASlowEraseEndsTheRunBeforeTheConnect)
{
    TestInstallation installation;
    installation.writeFile("fw/C5500_1_1.HEX", ":00000001FF\n");
    SimulatedAdapter adapter(installation.folder());
    adapter.script({"adapter_erase.delay 400"});
    auto form = StartForm(installation);
    SetComboValue(form->ui->cbCorvaneType, QStringLiteral("0"));
    form->cbCorvaneTypeChange();
    form->ui->edFlashFile->setText(installation.path("fw/C5500_1_1.HEX"));
    form->show();

    std::thread presser([&] {
        const QDeadlineTimer deadline(10000);
        while (!adapter.calls().contains("adapter_erase") && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QPushButton* cancel = form->ui->btnCancel;
        QMetaObject::invokeMethod(cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); }, Qt::QueuedConnection);
    });
    form->btnBeginClick();
    presser.join();

    EXPECT_EQ(form->ui->redStatus->toPlainText().split('\n'),
              (QStringList{"Erasing Old Firmware...", "Erased Firmware", "*** Process Cancelled",
                           "\tFirmware may not be properly loaded and device may not run", "\tReload firmware again"}));
    EXPECT_EQ(adapter.calls(), (QStringList{"adapter_is_connected", "adapter_erase"}));
    EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - Cancelled ");
    EXPECT_EQ(form->ErrorFlags, efFlashing);
    EXPECT_EQ(installation.sound->played, QStringList{"SystemHand"});
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
}

}  // namespace
