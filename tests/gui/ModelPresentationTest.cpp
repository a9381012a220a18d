/*
 * Checks how the main window presents each model of DeviceTable: which panels show, the reminder's
 * text, size and place, the instruction documents, the file dialog's settings, the per-model keys
 * in Quillmark.ini and the checks on the network fields. modelCases sorts the model ids into three
 * families, which decide the expected reminder and whether the network panels show. Each test
 * writes Quillmark.ini, starts a window through start(), then switches models with chooseModel and
 * reads the widgets and the stored settings. Several tests call the form's handlers directly,
 * standing in for a technician leaving a field or pressing a button.
 */
#include "PresentationSupport.h"

#include "models/DeviceTypes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QStyle>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Adapter models expect the adapter reminder with the network panels hidden; Network models show
// the IP, security, verify and progress parts; RunFile models get the third reminder.
enum class Family { Adapter, Network, RunFile };

// id indexes DeviceTable; extension is the upper-case default extension of the file dialog, and
// its lower-case form names the remembered files.
struct ModelCase {
    int id;
    Family family;
    const char* deviceWord;
    const char* extension;
};

// Ids 0 to 14, each with the family, device word and extension the window must present.
const ModelCase modelCases[] = {
    {0, Family::Adapter, "Corvane", "HEX"},      {1, Family::Adapter, "Corvane", "HEX"},
    {2, Family::Adapter, "Corvane", "HEX"},      {3, Family::Adapter, "Corvane", "HEX"},
    {4, Family::Network, "Corvane", "BIN"},      {5, Family::Adapter, "QX-III", "HEX"},
    {6, Family::Adapter, "Halcot KVR+", "HEX"},  {7, Family::Adapter, "Corvane", "HEX"},
    {8, Family::Adapter, "Corvane", "HEX"},      {9, Family::RunFile, "Corvane", "RUN"},
    {10, Family::Network, "Corvane", "BIN"},     {11, Family::Adapter, "4430", "HEX"},
    {12, Family::Adapter, "Corvane", "HEX"},     {13, Family::Network, "Corvane", "BIN"},
    {14, Family::Network, "Corvane", "BIN"},
};

// The lines are compared one by one with the memo's lines, so the spelling and the number of
// asterisks must match exactly.
const QStringList adapterReminder = {QStringLiteral("**************** Attach Adapter *****************"),
                                     QStringLiteral("Plug USB Debug Adapter into Device"),
                                     QStringLiteral("Attach USB cable between Adapter and Laptop")};
const QStringList networkReminder = {QStringLiteral("******************* Reminder ********************"),
                                     QStringLiteral("Ensure that device is accessable through Internet")};
const QStringList runFileReminder = {
    QStringLiteral("******************* Reminder ********************"),
    QStringLiteral("Depending upon model plug Fiber Modem or Ethernet cable into Device"),
    QStringLiteral("Ensure that PC is set to address: 192.168.1.xxx")};

// Splitting on newlines makes the line count part of every comparison.
QStringList reminderOf(const TMainForm& form)
{
    return form.ui->redReminder->toPlainText().split(QLatin1Char('\n'));
}

// True when the reminder panel comes before the steps memo in the instructions layout.
bool reminderAboveInstructions(const TMainForm& form)
{
    const QVBoxLayout* group = form.ui->layInstructions;
    return group->indexOf(form.ui->pnlReminder) < group->indexOf(form.ui->edtSteps);
}

// The short name is the suffix of the per-model keys: id 4 gives "6600", so its file key is
// "FlashFile_6600"; the id must be a valid index.
QString shortNameOf(int id)
{
    return DeviceTable[static_cast<size_t>(id)].ShortName;
}

class ModelPresentationTest : public ::testing::Test {
protected:
    void SetUp() override { writeInstructionDocuments(installation); }

    // The default settings list model 11 ("4430"), which is otherwise unlisted (see the fallback
    // test), so every id in modelCases can be chosen.
    std::unique_ptr<TMainForm> start(const QByteArray& settings = "[Models]\nC4430=1\n")
    {
        // Written before StartForm, so the window reads these settings as it starts.
        installation.writeFile(QStringLiteral("Quillmark.ini"), settings);
        return StartForm(installation);
    }

    TestInstallation installation;
};

// Every model starts with a remembered file, for example id 4 with
// "FlashFile_6600=/fw/model4.bin", so each change must show that file, take "/fw/" as the dialog's
// folder and present the family's panels, reminder and buttons.
TEST_F(ModelPresentationTest, EveryModelShowsItsFamilysPanelsReminderAndButton)
{
    QByteArray settings = "[Models]\nC4430=1\n[Default]\n";
    for (const ModelCase& c : modelCases)
        settings += "FlashFile_" + shortNameOf(c.id).toUtf8() + "=/fw/model" + QByteArray::number(c.id) + "." +
                    QByteArray(c.extension).toLower() + "\n";
    auto form = start(settings);

    for (const ModelCase& c : modelCases) {
        SCOPED_TRACE(c.id);
        chooseModel(*form, c.id);
        const bool network = c.family == Family::Network;
        const ModelPresentation* row = FindModelPresentation(c.id);

        EXPECT_EQ(form->SelectedModelId(), c.id);
        EXPECT_EQ(form->JobFromControls().deviceWord, QLatin1String(c.deviceWord));
        EXPECT_EQ(form->FileOpenDialog.defaultExtension, QLatin1String(c.extension));
        EXPECT_EQ(form->FileOpenDialog.filter, row->filter);
        // The steps shown must contain the row's instructionsFile text, which ties the loaded
        // document to the model.
        EXPECT_TRUE(form->ui->edtSteps->toPlainText().contains(row->instructionsFile));
        EXPECT_EQ(form->ui->edFlashFile->text(), QStringLiteral("/fw/model%1.%2").arg(c.id).arg(QString(c.extension).toLower()));
        EXPECT_EQ(form->FileOpenDialog.initialFolder, QStringLiteral("/fw/"));

        const QStringList expectedReminder =
            c.family == Family::Adapter ? adapterReminder : network ? networkReminder : runFileReminder;
        EXPECT_EQ(reminderOf(*form), expectedReminder);
        EXPECT_TRUE(reminderAboveInstructions(*form));

        EXPECT_EQ(form->ui->gbxSelectPort->isHidden(), !network);
        EXPECT_EQ(form->ui->pnlSecurity->isHidden(), !network);
        EXPECT_EQ(form->ui->gbxVerifyFile->isHidden(), !network);
        // The casts give the initializer list a single element type.
        for (const QWidget* box : {static_cast<QWidget*>(form->ui->pnlDownloadRight),
                                   static_cast<QWidget*>(form->ui->edProgress),
                                   static_cast<QWidget*>(form->ui->edRetryProgress),
                                   static_cast<QWidget*>(form->ui->lblBytesSent), static_cast<QWidget*>(form->ui->lblRate),
                                   static_cast<QWidget*>(form->ui->lbSize), static_cast<QWidget*>(form->ui->lbRetries)})
            EXPECT_EQ(box->isHidden(), !network) << box->objectName().toStdString();

        if (network) {
            EXPECT_TRUE(form->ui->btnVerify->isEnabled());
        }
        // A network model has its file but no verification yet, so only "&Begin" of the other
        // families is enabled.
        EXPECT_EQ(form->ui->btnBegin->isEnabled(), !network);
        EXPECT_EQ(form->Progress(), 0);
    }
}

// Replaces the documents with the shipped ones and requires each to be found and rendered: over
// 100 characters, with no backslash or brace left from the RTF markup.
TEST_F(ModelPresentationTest, EveryShippedInstructionsDocumentIsFoundAndReadable)
{
    QDir(installation.path(QStringLiteral("Documents"))).removeRecursively();
    installation.installDocuments();
    auto form = start();
    for (const ModelCase& c : modelCases) {
        SCOPED_TRACE(c.id);
        chooseModel(*form, c.id);
        const QString steps = form->ui->edtSteps->toPlainText();
        EXPECT_GT(steps.size(), 100);
        EXPECT_FALSE(steps.contains(QLatin1Char('\\')));
        EXPECT_FALSE(steps.contains(QLatin1Char('{')));
    }
    EXPECT_FALSE(form->ui->redStatus->toPlainText().contains(QStringLiteral("Instructions file")));
}

// The default settings hold no FlashFile keys, so each model shows an empty file field, enables
// neither button and must not write its own key.
TEST_F(ModelPresentationTest, WithAnEmptyFileFieldNoUploadButtonIsEnabledAndNothingIsSaved)
{
    auto form = start();
    for (const ModelCase& c : modelCases) {
        SCOPED_TRACE(c.id);
        chooseModel(*form, c.id);
        EXPECT_TRUE(form->ui->edFlashFile->text().isEmpty());
        EXPECT_FALSE(form->ui->btnVerify->isEnabled());
        EXPECT_FALSE(form->ui->btnBegin->isEnabled());
        EXPECT_EQ(storedSetting(installation, QStringLiteral("Default"), QStringLiteral("FlashFile_") + shortNameOf(c.id)),
                  QStringLiteral("<missing>"));
    }
}

// Port group, caption and IP field follow the family of the last model that shows the group: the
// adapter models 0 and 5 hide the group and keep what the previous model set.
TEST_F(ModelPresentationTest, PortGroupCaptionsAndIpEditorFollowTheFamily)
{
    auto form = start();
    chooseModel(*form, 4);
    EXPECT_EQ(form->ui->lbCommPort->text(), QStringLiteral("IP:"));
    EXPECT_EQ(form->ui->gbxSelectPort->title(), QStringLiteral(" Select Corvane IP Address "));
    EXPECT_FALSE(form->ui->edtIPAddress->isHidden());
    EXPECT_TRUE(form->ui->cbCOMPort->isHidden());

    // An adapter model hides the whole group and leaves its contents as they were.
    chooseModel(*form, 0);
    EXPECT_EQ(form->ui->lbCommPort->text(), QStringLiteral("IP:"));
    EXPECT_FALSE(form->ui->edtIPAddress->isHidden());

    chooseModel(*form, 9);
    EXPECT_EQ(form->ui->lbCommPort->text(), QStringLiteral("COM Port:"));
    EXPECT_EQ(form->ui->gbxSelectPort->title(), QStringLiteral(" Select COM Port "));
    EXPECT_TRUE(form->ui->edtIPAddress->isHidden());
    EXPECT_FALSE(form->ui->cbCOMPort->isHidden());

    chooseModel(*form, 5);
    EXPECT_EQ(form->ui->lbCommPort->text(), QStringLiteral("COM Port:"));
    EXPECT_TRUE(form->ui->edtIPAddress->isHidden());
}

// The map and logic panels show only for models 4, 13 and 14 with a name ending in ".bin" in any
// letter case; model 10 never shows them. The security panel is one row high without them and
// three with them, and the top panel adds it to the primary height; if a row were 30, security
// would be 90.
TEST_F(ModelPresentationTest, ProtocolMapAndLogicPanelsNeedAFullNetworkModelAndABinFile)
{
    struct PanelCase {
        int id;
        const char* file;
        bool panels;
    };
    const PanelCase cases[] = {
        {4, "/fw/C6600_2152.bin", true},   {4, "/fw/C6600_2152.BIN", true},  {13, "/fw/C6700_2200.Bin", true},
        {14, "/fw/C6800_2200.BIN", true},  {10, "/fw/QkMeterKT_1.BIN", false}, {10, "/fw/QkMeterKT_1.bin", false},
        {4, "/fw/map.PMAP", false},        {4, "/fw/binaries/file", false},  {4, "/fw/a.bin.crf", false},
    };
    auto form = start();
    // Read once, before any change, as the base heights of the formula.
    const int primary = form->ui->pnlPrimarySettings->maximumHeight();
    const int row = form->ui->pnlSecurityTop->maximumHeight();
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.file);
        chooseModel(*form, c.id);
        form->ui->edFlashFile->setText(QLatin1String(c.file));
        EXPECT_EQ(form->ui->pnlTabulon->isHidden(), !c.panels);
        EXPECT_EQ(form->ui->pnlCorvaneLogic->isHidden(), !c.panels);
        const int security = c.panels ? 3 * row : row;
        EXPECT_EQ(form->ui->pnlSecurity->maximumHeight(), security);
        EXPECT_EQ(form->ui->pnlMainTop->maximumHeight(), primary + security);
    }

    chooseModel(*form, 0);
    // Model 0 hides the security panel, so the top panel is only the primary height.
    EXPECT_EQ(form->ui->pnlMainTop->maximumHeight(), primary);
}

// The display model's short name "Qk Display" contains a space, and its keys are written with the
// name as it stands.
TEST_F(ModelPresentationTest, PerModelKeysOfTheDisplayModelKeepTheirBlank)
{
    auto form = start();
    chooseModel(*form, 10);
    form->ui->edFlashFile->setText(QStringLiteral("/fw/display/QkMeterKT_3.BIN"));
    form->ui->edtIPAddress->setText(QStringLiteral("127.0.0.5"));
    form->ui->edtFTPPort->setText(QStringLiteral("2121"));
    // The port is saved by the exit handler, which is called here as leaving the field would.
    form->edtFTPPortExit();

    const QString ini = QString::fromUtf8(installation.readFile(QStringLiteral("Quillmark.ini")));
    EXPECT_TRUE(ini.contains(QStringLiteral("FlashFile_Qk Display=/fw/display/QkMeterKT_3.BIN")));
    EXPECT_TRUE(ini.contains(QStringLiteral("IPAddress_Qk Display=127.0.0.5")));
    EXPECT_TRUE(ini.contains(QStringLiteral("FTPPort_Qk Display=2121")));
    // The firmware directory is the file's folder, trailing slash included.
    EXPECT_EQ(storedSetting(installation, QStringLiteral("Default"), QStringLiteral("FirmwareDirectory")),
              QStringLiteral("/fw/display/"));

    // Another network model has its own values; coming back restores the display's.
    chooseModel(*form, 4);
    EXPECT_TRUE(form->ui->edFlashFile->text().isEmpty());
    EXPECT_EQ(form->ui->edtIPAddress->text(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(form->ui->edtFTPPort->text(), QStringLiteral("21"));
    chooseModel(*form, 10);
    EXPECT_EQ(form->ui->edFlashFile->text(), QStringLiteral("/fw/display/QkMeterKT_3.BIN"));
    EXPECT_EQ(form->ui->edtIPAddress->text(), QStringLiteral("127.0.0.5"));
    EXPECT_EQ(form->ui->edtFTPPort->text(), QStringLiteral("2121"));

    // A new window reads them back from the file.
    form->WriteSettingInt(QStringLiteral("Default"), QStringLiteral("CorvaneType"), 10);
    form.reset();
    auto again = StartForm(installation);
    EXPECT_EQ(again->ui->cbCorvaneType->currentText(), QStringLiteral("Qk Display"));
    EXPECT_EQ(again->ui->edFlashFile->text(), QStringLiteral("/fw/display/QkMeterKT_3.BIN"));
    EXPECT_EQ(again->ui->edtIPAddress->text(), QStringLiteral("127.0.0.5"));
}

// Clearing the field disables "&Begin" but is not stored, so the remembered file stays in the
// settings.
TEST_F(ModelPresentationTest, ClearingTheFileFieldKeepsTheRememberedFile)
{
    auto form = start("[Default]\nFlashFile_5500=/fw/C5500_1_a.HEX\n");
    chooseModel(*form, 0);
    ASSERT_TRUE(form->ui->btnBegin->isEnabled());
    form->ui->edFlashFile->clear();
    EXPECT_FALSE(form->ui->btnBegin->isEnabled());
    EXPECT_EQ(storedSetting(installation, QStringLiteral("Default"), QStringLiteral("FlashFile_5500")),
              QStringLiteral("/fw/C5500_1_a.HEX"));
}

// Model 1 has no remembered file, so the dialog keeps the folder that model 0's file set.
TEST_F(ModelPresentationTest, AModelWithoutARememberedFileLeavesTheDialogFolderAlone)
{
    auto form = start("[Default]\nFlashFile_5500=/fw/adapter/C5500_1_a.HEX\n");
    chooseModel(*form, 0);
    EXPECT_EQ(form->FileOpenDialog.initialFolder, QStringLiteral("/fw/adapter/"));
    chooseModel(*form, 1);
    EXPECT_TRUE(form->ui->edFlashFile->text().isEmpty());
    EXPECT_EQ(form->FileOpenDialog.initialFolder, QStringLiteral("/fw/adapter/"));
}

// A changed network file disables "&Begin" again, even after it was enabled.
TEST_F(ModelPresentationTest, NetworkFileChangeNeedsVerificationBeforeBegin)
{
    auto form = start();
    chooseModel(*form, 4);
    form->ui->edFlashFile->setText(QStringLiteral("/fw/C6600_2152.bin"));
    EXPECT_TRUE(form->ui->btnVerify->isEnabled());
    EXPECT_FALSE(form->ui->btnBegin->isEnabled());

    // A successful verification enables "&Begin"; any later change of the file disables it again.
    form->ui->btnBegin->setEnabled(true);
    form->ui->edFlashFile->setText(QStringLiteral("/fw/C6600_2153.bin"));
    EXPECT_FALSE(form->ui->btnBegin->isEnabled());
}

TEST_F(ModelPresentationTest, DeviceWordIsSetAgainByEveryModelChange)
{
    auto form = start();
    chooseModel(*form, 6);
    EXPECT_EQ(form->JobFromControls().deviceWord, QStringLiteral("Halcot KVR+"));
    chooseModel(*form, 0);
    EXPECT_EQ(form->JobFromControls().deviceWord, QStringLiteral("Corvane"));
    chooseModel(*form, 11);
    EXPECT_EQ(form->JobFromControls().deviceWord, QStringLiteral("4430"));
    chooseModel(*form, 5);
    EXPECT_EQ(form->JobFromControls().deviceWord, QStringLiteral("QX-III"));
}

// Completion steps replace the reminder with a header and one model line, move the reminder below
// the instructions and put its 10-pixel margin below instead of above; a model change restores the
// place and the top margin.
TEST_F(ModelPresentationTest, CompletionStepsShowBelowTheInstructionsUntilTheNextModelChange)
{
    struct CompletionCase {
        int id;
        const char* line;
    };
    const CompletionCase cases[] = {
        {7, "Reconfigure Rimwell 7000 from faceplate"},
        {8, "Reconfigure Pivotherm from  LCD display"},
        {10, "Browser to the Corvane's IP Address to set Date/Time"},
        {9, "Download appropriate setup file"},
        {6, "Start KVR+ Interface to set Date/Time"},
    };
    auto form = start();
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.id);
        chooseModel(*form, c.id);
        const int reminderHeight = form->ui->redReminder->maximumHeight();
        form->ShowCompletionSteps();
        // Compared exactly, including the double space in the Pivotherm line.
        EXPECT_EQ(reminderOf(*form),
                  QStringList({QStringLiteral("*************** Completion Steps ****************"), QLatin1String(c.line)}));
        EXPECT_FALSE(reminderAboveInstructions(*form));
        EXPECT_EQ(form->ui->layReminder->contentsMargins(), QMargins(0, 0, 0, 10));
        EXPECT_EQ(form->ui->pnlReminder->maximumHeight(), form->ui->redReminder->maximumHeight() + 10);
        // These models showed a three-line reminder before, so the two-line completion text needs
        // a shorter memo; model 10 already had two lines.
        if (c.id == 9 || c.id == 7 || c.id == 8 || c.id == 6) {
            EXPECT_LT(form->ui->redReminder->maximumHeight(), reminderHeight);  // two lines instead of three
        }

        // Called directly, so the order is restored without another model being chosen.
        form->cbCorvaneTypeChange();
        EXPECT_TRUE(reminderAboveInstructions(*form));
        EXPECT_EQ(form->ui->layReminder->contentsMargins(), QMargins(0, 10, 0, 0));
    }
}

// Model 0's three-line reminder is taller than model 4's two-line one by exactly one line spacing
// of the memo's font in italics, which fixes the metrics the memo is sized with.
TEST_F(ModelPresentationTest, ReminderMemoIsSizedToItsLines)
{
    auto form = start();
    chooseModel(*form, 0);
    const int threeLines = form->ui->redReminder->maximumHeight();
    chooseModel(*form, 4);
    const int twoLines = form->ui->redReminder->maximumHeight();
    QFont italic = form->ui->redReminder->font();
    italic.setItalic(true);
    EXPECT_EQ(threeLines - twoLines, QFontMetrics(italic).lineSpacing());
    EXPECT_EQ(form->ui->redReminder->minimumHeight(), twoLines);
    // The panel adds its 10-pixel margin to the memo.
    EXPECT_EQ(form->ui->pnlReminder->maximumHeight(), twoLines + 10);
    EXPECT_FALSE(form->ui->redReminder->isEnabled());
}

// Model 3 remembers a file whose document is deleted after start; model 4 is chosen first so the
// memo visibly holds text before the change.
TEST_F(ModelPresentationTest, AMissingInstructionsDocumentIsLoggedAndTheChangeGoesOn)
{
    auto form = start("[Default]\nFlashFile_5700=/fw/C5700_1_a.HEX\n");
    QFile::remove(installation.path(QStringLiteral("Documents/5700_flash.rtf")));
    chooseModel(*form, 4);
    ASSERT_FALSE(form->ui->edtSteps->toPlainText().isEmpty());

    chooseModel(*form, 3);
    EXPECT_TRUE(form->ui->edtSteps->toPlainText().isEmpty());
    EXPECT_TRUE(form->ui->redStatus->toPlainText().contains(
        QStringLiteral("Error: Instructions file not found: ") + installation.path(QStringLiteral("Documents/5700_flash.rtf"))));
    EXPECT_EQ(reminderOf(*form), adapterReminder);
    // The rest of the change still happens: remembered file, reminder, enabled button and hidden
    // security panel.
    EXPECT_EQ(form->ui->edFlashFile->text(), QStringLiteral("/fw/C5700_1_a.HEX"));
    EXPECT_TRUE(form->ui->btnBegin->isEnabled());
    EXPECT_TRUE(form->ui->pnlSecurity->isHidden());
}

// In console mode a missing document is not written to the console, yet the steps are still
// cleared and the reminder still set.
TEST_F(ModelPresentationTest, ACommandLineJobsConsoleDoesNotHearOfAMissingDocument)
{
    auto form = start();
    QFile::remove(installation.path(QStringLiteral("Documents/J7_flash.rtf")));
    form->ConsoleMode = true;
    chooseModel(*form, 9);
    // Console mode is turned off again once the change is done.
    form->ConsoleMode = false;
    EXPECT_TRUE(installation.console->written.isEmpty());
    EXPECT_TRUE(form->ui->edtSteps->toPlainText().isEmpty());
    EXPECT_EQ(reminderOf(*form), runFileReminder);
}

// With no documents and empty settings the window still selects model 4 and only logs the missing
// document.
TEST_F(ModelPresentationTest, StartUpWithoutDocumentsStillSelectsTheModel)
{
    QDir(installation.path(QStringLiteral("Documents"))).removeRecursively();
    auto form = start("");
    EXPECT_EQ(form->SelectedModelId(), 4);
    EXPECT_FALSE(form->ui->pnlSecurity->isHidden());
    EXPECT_TRUE(form->ui->redStatus->toPlainText().contains(QStringLiteral("6600_flash.rtf")));
}

// The dialog is asked with the remembered file, its folder, the network filter for "6600" and
// "BIN"; the answer sets the field and stores both the file and its folder.
TEST_F(ModelPresentationTest, FileButtonAsksWithTheModelsFilterAndKeepsTheChoice)
{
    auto form = start("[Default]\nFlashFile_6600=/fw/old/C6600_2100.bin\n");
    chooseModel(*form, 4);
    installation.prompts->fileAnswers.push_back(QStringLiteral("/fw/new/C6600_2152.BIN"));
    form->edFlashFileButtonClick();

    ASSERT_EQ(installation.prompts->fileRequests.size(), 1u);
    const OpenFileRequest& asked = installation.prompts->fileRequests.front();
    EXPECT_EQ(asked.title, QStringLiteral("Select Flash File"));
    EXPECT_EQ(asked.fileName, QStringLiteral("/fw/old/C6600_2100.bin"));
    EXPECT_EQ(asked.initialFolder, QStringLiteral("/fw/old/"));
    EXPECT_EQ(asked.filter, NetworkFilter(QStringLiteral("6600")));
    EXPECT_EQ(asked.defaultExtension, QStringLiteral("BIN"));
    EXPECT_EQ(form->ui->edFlashFile->text(), QStringLiteral("/fw/new/C6600_2152.BIN"));
    EXPECT_EQ(storedSetting(installation, QStringLiteral("Default"), QStringLiteral("FlashFile_6600")),
              QStringLiteral("/fw/new/C6600_2152.BIN"));
    EXPECT_EQ(storedSetting(installation, QStringLiteral("Default"), QStringLiteral("FirmwareDirectory")),
              QStringLiteral("/fw/new/"));

    // A cancelled dialog changes nothing.
    form->edFlashFileButtonClick();
    EXPECT_EQ(installation.prompts->fileRequests.size(), 2u);
    EXPECT_EQ(form->ui->edFlashFile->text(), QStringLiteral("/fw/new/C6600_2152.BIN"));
}

// Port 0 is replaced by 21 and stored as FTPPort_6700; a blank field is left blank but still
// counts as 21.
TEST_F(ModelPresentationTest, FtpPortZeroBecomes21AndABlankPortCountsAs21)
{
    auto form = start();
    chooseModel(*form, 13);
    form->ui->edtFTPPort->setText(QStringLiteral("0"));
    form->edtFTPPortExit();
    EXPECT_EQ(form->ui->edtFTPPort->text(), QStringLiteral("21"));
    EXPECT_EQ(storedSetting(installation, QStringLiteral("Default"), QStringLiteral("FTPPort_6700")), QStringLiteral("21"));

    form->ui->edtFTPPort->clear();
    form->edtFTPPortExit();
    EXPECT_EQ(form->FtpPortValue(), 21);
    // FtpPortValue reads the field's current text without waiting for the exit handler.
    form->ui->edtFTPPort->setText(QStringLiteral("2121"));
    EXPECT_EQ(form->FtpPortValue(), 2121);
}

// setText alone stores the address; entering the field tints its base colour, and leaving it
// restores the application's colour.
TEST_F(ModelPresentationTest, IpEditorSavesEveryChangeAndIsTintedWhileFocused)
{
    auto form = start();
    chooseModel(*form, 14);
    form->ui->edtIPAddress->setText(QStringLiteral("127.0.0.9"));
    EXPECT_EQ(storedSetting(installation, QStringLiteral("Default"), QStringLiteral("IPAddress_6800")),
              QStringLiteral("127.0.0.9"));

    form->edtIPAddressEnter();
    EXPECT_EQ(form->ui->edtIPAddress->palette().color(QPalette::Base), QColor(173, 201, 251));
    form->edtIPAddressExit();
    EXPECT_EQ(form->ui->edtIPAddress->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
}

TEST_F(ModelPresentationTest, BlankUserNameOrPasswordIsRejectedOnlyWhileTheSecurityPanelShows)
{
    auto form = start();
    chooseModel(*form, 4);
    // Pairs each field with its validator through a member-function pointer, so both run through
    // the same steps.
    const struct {
        QLineEdit* edit;
        bool (TMainForm::*validate)();
        QString message;
    } editors[] = {
        {form->ui->edtUserName, &TMainForm::edtUserNamePropertiesValidate,
         QStringLiteral("User Name cannot be blank.\nPlease enter a valid User Name.")},
        {form->ui->edtPassword, &TMainForm::edtPasswordPropertiesValidate,
         QStringLiteral("Password cannot be blank.\nPlease enter a valid Password.")},
    };
    for (const auto& e : editors) {
        SCOPED_TRACE(e.edit->objectName().toStdString());
        installation.prompts->errorBoxes.clear();
        // Each field carries an error-mark action named after the field plus "ErrorMark".
        const QAction* mark = e.edit->findChild<QAction*>(e.edit->objectName() + QStringLiteral("ErrorMark"));
        ASSERT_NE(mark, nullptr);

        e.edit->setText(QStringLiteral("x"));
        EXPECT_TRUE((form.get()->*e.validate)());
        e.edit->clear();
        EXPECT_FALSE((form.get()->*e.validate)());
        EXPECT_EQ(installation.prompts->errorBoxes, QStringList{e.message});
        EXPECT_TRUE(mark->isVisible());

        // Finishing the edit of a blank field runs the check too.
        pressKey(e.edit, Qt::Key_Return);
        EXPECT_EQ(installation.prompts->errorBoxes.size(), 2);

        typeInto(e.edit, QStringLiteral("ok"));
        pressKey(e.edit, Qt::Key_Return);
        // A non-blank field passes without a box and hides the mark.
        EXPECT_EQ(installation.prompts->errorBoxes.size(), 2);
        EXPECT_FALSE(mark->isVisible());
    }

    // An adapter model hides the panel: a blank field is not checked.
    chooseModel(*form, 0);
    installation.prompts->errorBoxes.clear();
    form->ui->edtUserName->clear();
    EXPECT_TRUE(form->edtUserNamePropertiesValidate());
    EXPECT_TRUE(installation.prompts->errorBoxes.isEmpty());
}

// Both fields keep only ASCII letters, digits and underscores, up to 15 characters: "ad min-é_9!"
// leaves "admin_9", and of the next eleven letters only eight fit, since 7 + 8 = 15.
TEST_F(ModelPresentationTest, UserNameAndPasswordTakeOnlyAsciiWordCharactersUpToFifteen)
{
    auto form = start();
    form->ui->edtPassword->ensurePolished();
    EXPECT_EQ(form->ui->edtPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                        form->ui->edtPassword),
              '*');
    chooseModel(*form, 4);
    for (QLineEdit* edit : {form->ui->edtUserName, form->ui->edtPassword}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        edit->clear();
        typeInto(edit, QStringLiteral("ad min-é_9!"));
        EXPECT_EQ(edit->text(), QStringLiteral("admin_9"));
        typeInto(edit, QStringLiteral("abcdefghijk"));
        EXPECT_EQ(edit->text(), QStringLiteral("admin_9abcdefgh"));
    }
}

// Model 11 is not listed without "C4430=1", so the stored 11 falls back to model 4.
TEST_F(ModelPresentationTest, UnlistedStoredModelFallsBackToTheFirstListedModel)
{
    auto form = start("[Default]\nCorvaneType=11\n");
    EXPECT_EQ(form->SelectedModelId(), 4);
    EXPECT_EQ(form->ui->cbCorvaneType->currentText(), QStringLiteral("6600"));
}

// Setting every model's code to 0 leaves the box empty; nothing is selected, no button is enabled,
// and a typed file writes no key under the empty short name.
TEST_F(ModelPresentationTest, AnEmptyModelBoxPresentsNothingAndEnablesNoButton)
{
    QByteArray settings = "[Models]\n";
    for (const DeviceTypes& row : DeviceTable)
        settings += row.Code.toUtf8() + "=0\n";
    auto form = start(settings);
    EXPECT_EQ(form->ui->cbCorvaneType->count(), 0);
    EXPECT_EQ(form->SelectedModelId(), -1);
    EXPECT_FALSE(form->ui->btnBegin->isEnabled());
    EXPECT_FALSE(form->ui->btnVerify->isEnabled());
    EXPECT_TRUE(form->ui->redReminder->toPlainText().isEmpty());
    form->ui->edFlashFile->setText(QStringLiteral("/fw/file.bin"));
    EXPECT_FALSE(form->ui->btnBegin->isEnabled());
    EXPECT_EQ(storedSetting(installation, QStringLiteral("Default"), QStringLiteral("FlashFile_")),
              QStringLiteral("<missing>"));
}

} // namespace
