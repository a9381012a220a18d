// Command-line jobs of the real program for the adapter family, with the simulated adapter library
// beside the installed program.

#include "support/window/QuillmarkProcess.h"
#include "support/SimulatedAdapter.h"
#include "support/window/TestInstallation.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class AdapterJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 1; i <= 3; ++i)
            installation.writeFile(QStringLiteral("fw/C5500_%1_3.HEX").arg(i), ":00000001FF\n");
    }

    ProcessResult runJob(const QProcessEnvironment& variables = {}) const
    {
        return RunQuillmark(installation, {"-m:5500", "-f:" + installation.path("fw/C5500_1_3.HEX")}, {}, 60000,
                            variables);
    }

    TestInstallation installation;
};

TEST_F(AdapterJobTest, AGoodJobPrintsEveryStepAndExitsWithZero)
{
    SimulatedAdapter adapter(installation.folder());
    const ProcessResult result = runJob(adapter.environment());

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.constData();
    // A dot for each rise of the bar; its end at 100 closes the row.
    EXPECT_EQ(result.standardOutput, "Erasing Old Firmware...\n.\nErased Firmware\n.\nConnecting to Corvane...\n.\n"
                                     "\tUSB Debug Adapter SN = EC30000A1B2\n.\n\tUSB Debug Adapter Firmware Version = 23\n.\n"
                                     "\tUSB DLL (USBHID.DLL) Version = 4.1.2\n"
                                     "Uploading File 1 of 3... C5500_1_3.HEX\n.\nFile Uploaded\n"
                                     "Uploading File 2 of 3... C5500_2_3.HEX\n.\nFile Uploaded\n"
                                     "Uploading File 3 of 3... C5500_3_3.HEX\n.\nFile Uploaded\n"
                                     "..\nCorvane Restarted\n\nDisconnecting from Corvane...\n\n"
                                     "Successfully Flashed Corvane\n\n*** Successful flash ***\n");
    EXPECT_EQ(adapter.calls().count("adapter_download_hex"), 3);
}

TEST_F(AdapterJobTest, AFailingPartExitsWithTheFlashingFlag)
{
    SimulatedAdapter adapter(installation.folder());
    adapter.script({"adapter_download_hex@2 -8"});
    const ProcessResult result = runJob(adapter.environment());

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.standardOutput, "Erasing Old Firmware...\n.\nErased Firmware\n.\nConnecting to Corvane...\n.\n"
                                     "\tUSB Debug Adapter SN = EC30000A1B2\n.\n\tUSB Debug Adapter Firmware Version = 23\n.\n"
                                     "\tUSB DLL (USBHID.DLL) Version = 4.1.2\n"
                                     "Uploading File 1 of 3... C5500_1_3.HEX\n.\nFile Uploaded\n"
                                     "Uploading File 2 of 3... C5500_2_3.HEX\nUnable to Upload file\nAdapter error -8\n"
                                     "..\nDisconnecting from Corvane...\n\n*** Unable to Flash Corvane\n\n"
                                     "*** Flash failed. Error: Flashing Error\n");
    EXPECT_EQ(adapter.calls().count("adapter_download_hex"), 2);
}

TEST_F(AdapterJobTest, WithoutTheLibraryTheJobEndsAtTheErase)
{
    const ProcessResult result = runJob();

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.standardOutput,
              "Erasing Old Firmware...\nUnable to Erase Firmware\n"
              "USB debug adapter library not found: Cannot load library libsiutil.so: "
              "(libsiutil.so: cannot open shared object file: No such file or directory)\n\n"
              "*** Flash failed. Error: Flashing Error\n");
}

}  // namespace
