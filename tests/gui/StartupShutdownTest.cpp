/*
 * Tests the main window's start-up, close and work-folder handling against a fresh
 * TestInstallation per test. Each test writes settings files into that folder and starts a form
 * with StartForm, or builds TMainForm and calls FormCreate itself. It then checks widgets, the
 * status log, prompt and console records, and the files the close leaves. keysOf and IniFile read
 * those files back, while storedEntryFor and PasswordCipher produce and check the encrypted Entry
 * value. expectFitsItsScreen checks geometry against the test screen, and the work-folder tests
 * wrap everything in a ScopedStateFolder so GetTempFolder points into a throwaway state folder.
 */
#include "app/ComboValues.h"
#include "platform/crypto/PasswordCipher.h"
#include "support/HeaderFixtures.h"
#include "support/window/RecordingForm.h"
#include "support/StateFolder.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// "Section/Key" of every key in a settings file.
QSet<QString> keysOf(const QByteArray& content)
{
    // Parses line by line, remembering the last [section] header; every line holding '=' adds
    // section, '/', and the text before the first '='. A key before any header gets an empty
    // section, so "a=1" gives "/a". A key repeated across duplicate sections collapses into one
    // set entry, which is why callers compare against a QSet.
    QSet<QString> keys;
    QString section;
    for (const QString& raw : QString::fromUtf8(content).split('\n')) {
        // Trimming removes the '\r' that split('\n') leaves on CR LF files, so headers in
        // Windows-written files still match '[' ... ']'.
        const QString line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']'))
            section = line.mid(1, line.size() - 2);
        else if (line.contains('='))
            keys.insert(section + '/' + line.left(line.indexOf('=')));
    }
    return keys;
}

QString storedEntryFor(const QString& password)
{
    // Encrypts with the built-in default key, which the tests expect a close to use when
    // Installation.ini names no CipherKey of its own.
    return PasswordCipher(QLatin1String(Installation::DefaultCipherKey)).EncryptStringENC(password);
}

TEST(StartupTest, FirstStartWithoutSettingsUsesTheDefaults)
{
    TestInstallation installation;
    // Only the fallback password is supplied and no Quillmark.ini exists, so every other field
    // must come from built-in defaults.
    installation.writeFile("Installation.ini", "[Security]\nFallbackPassword=fallback_pw\n");
    auto form = StartForm(installation);

    EXPECT_EQ(form->SelectedModelId(), 4);
    EXPECT_EQ(form->ui->cbCorvaneType->currentText(), "6600");
    EXPECT_EQ(form->ui->edtUserName->text(), "admin");
    EXPECT_EQ(form->ui->edtPassword->text(), "fallback_pw");
    EXPECT_FALSE(form->ui->cbxUsePassiveMode->isChecked());
    EXPECT_FALSE(form->LoggingClient.Enabled());
    // Compared literally, doubled slashes included, so any normalisation of this default would
    // fail the test.
    EXPECT_EQ(form->FileOpenDialog.initialFolder, "C://Tavrel Data//Firmware//");
    EXPECT_TRUE(form->UserVerify);
    EXPECT_FALSE(form->ConsoleMode);
    EXPECT_FALSE(form->ui->btnBegin->isEnabled());
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
    EXPECT_EQ(form->windowTitle(), "Quillmark");
    // Starting alone must not create the settings file; only a close writes it.
    EXPECT_FALSE(QFile::exists(installation.path("Quillmark.ini")));  // nothing written by a start
}

TEST(StartupTest, StoredSettingsAreLoaded)
{
    TestInstallation installation;
    // ShowOptionDetails=5 is a nonzero value other than 1 and is still expected to read as true.
    installation.writeFile("Quillmark.ini", "[Default]\nCorvaneType=13\nUser=field_tech\nEntry=" +
                                                storedEntryFor("s3cret").toLatin1() +
                                                "\n[FTP]\nPassive=1\n[Debug]\nShowExtraDetails=1\nShowOptionDetails=5\n");
    auto form = StartForm(installation);

    EXPECT_EQ(form->SelectedModelId(), 13);
    EXPECT_EQ(form->ui->edtUserName->text(), "field_tech");
    EXPECT_EQ(form->ui->edtPassword->text(), "s3cret");
    EXPECT_TRUE(form->ui->cbxUsePassiveMode->isChecked());
    EXPECT_TRUE(form->ShowExtraDetails);
    EXPECT_TRUE(form->ShowOptionDetails);
}

TEST(StartupTest, AnUndecipherableEntryLeavesThePasswordEmptyAndTheFallbackUnused)
{
    // Three malformed Entry values: too short, not hexadecimal, and 32 characters that are not the
    // cipher text of a text. The fallback password is present each time, yet the field must stay
    // empty, so the fallback is not substituted for an Entry that fails to decrypt.
    for (const QByteArray& entry : {QByteArray("0123"), QByteArray("XYZ"), QByteArray(32, 'A')}) {
        TestInstallation installation;
        installation.writeFile("Installation.ini", "[Security]\nFallbackPassword=fallback_pw\n");
        installation.writeFile("Quillmark.ini", "[Default]\nEntry=" + entry + "\n");
        auto form = StartForm(installation);
        // Streaming the entry tags a failure with the case that caused it.
        EXPECT_EQ(form->ui->edtPassword->text(), "") << entry.constData();
    }
}

TEST(StartupTest, TheCipherKeyComesFromTheInstallation)
{
    const QString key = QStringLiteral("00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF");
    TestInstallation installation;
    // The installation's own CipherKey replaces the default key for both reading and writing
    // Entry.
    installation.writeFile("Installation.ini", "[Security]\nCipherKey=" + key.toLatin1() + "\n");
    installation.writeFile("Quillmark.ini",
                           "[Default]\nEntry=" + PasswordCipher(key).EncryptStringENC("keyed").toLatin1() + "\n");
    auto form = StartForm(installation);
    EXPECT_EQ(form->ui->edtPassword->text(), "keyed");
    form->close();
    // The stored bytes are compared with a fresh encryption of the same text, so this holds only
    // if EncryptStringENC gives the same output for the same key and text.
    EXPECT_TRUE(installation.readFile("Quillmark.ini").contains(PasswordCipher(key).EncryptStringENC("keyed").toLatin1()));
    EXPECT_FALSE(installation.readFile("Installation.ini").contains("Entry"));  // never written
}

TEST(StartupTest, GarbageSettingsReadAsDefaults)
{
    TestInstallation installation;
    // Mixes a non-numeric model, bytes that are not valid UTF-8, a duplicate [Default] section, an
    // empty User, control bytes and, after that, 100000 characters with no '='. The model must
    // fall back to 4, and the empty User must be read as empty.
    QByteArray garbage("[Default]\nCorvaneType=banana\nCOMPort=\xff\xfe\n[Default]\nUser=\n\x01\x02\n");
    garbage.append(QByteArray(100000, 'x'));
    installation.writeFile("Quillmark.ini", garbage);
    auto form = StartForm(installation);
    EXPECT_EQ(form->SelectedModelId(), 4);
    EXPECT_EQ(form->ui->edtUserName->text(), "");
}

TEST(StartupTest, AMissingInstallationFolderIsReportedAndTheWindowStillOpens)
{
    TestInstallation installation;
    MainFormContext context = installation.context();
    // The override points at a folder that was never created, so FormCreate reports it in the log
    // instead of failing.
    context.installFolder = installation.path("not-there");
    TMainForm form(context);
    form.FormCreate();
    EXPECT_TRUE(form.ui->redStatus->toPlainText().contains("Installation folder not found"));
    form.show();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.close());
    // The close is still accepted; the two messages are Quillmark.ini and Status.ini, which both
    // live in the missing folder.
    EXPECT_EQ(form.ui->redStatus->toPlainText().count("Unable to save the settings file"), 2);  // once per file
}

TEST(ShutdownTest, ACloseWritesOnlyTheChoicesLoginAndWindowPlacement)
{
    TestInstallation installation;
    // Two fake ports; SetComboValue then selects the entry whose value is "3", and the close is
    // expected to store 3 as COMPort.
    installation.serialPorts->ports = {{"\\Device\\Serial0", "COM1"}, {"\\Device\\Silabser0", "COM3"}};
    auto form = StartForm(installation);
    const QString firmware = installation.path("fw/C6600_2152.BIN");
    // The firmware file is created before its path is typed, and the close stores its folder, with
    // a trailing slash, as FirmwareDirectory.
    installation.writeFile("fw/C6600_2152.BIN", QByteArray(68, '\0'));
    form->ui->edFlashFile->setText(firmware);
    form->ui->edtUserName->setText("tech");
    form->ui->edtPassword->setText("pw_1");
    form->ui->cbxUsePassiveMode->setChecked(true);
    SetComboValue(form->ui->cbCOMPort, "3");

    ASSERT_TRUE(form->close());

    // Status.ini must hold exactly one key, Complete, with the value 4.
    EXPECT_EQ(keysOf(installation.readFile("Status.ini")), QSet<QString>{"Status/Complete"});
    EXPECT_TRUE(installation.readFile("Status.ini").contains("Complete=4"));
    // The per-model keys carry the suffix of the default model 6600. Because the key set is
    // compared exactly, sections such as [Debug] must not be written by a close.
    const QSet<QString> expected = {
        "Default/CorvaneType", "Default/FlashFile_6600", "Default/FirmwareDirectory", "Default/COMPort",
        "Default/IPAddress_6600", "Default/FTPPort_6600", "Default/User", "Default/Entry", "FTP/Passive",
        "Common/Maximized", "Common/Left", "Common/Top", "Common/Right", "Common/Bottom", "Common/Saved"};
    const QByteArray ini = installation.readFile("Quillmark.ini");
    EXPECT_EQ(keysOf(ini), expected);

    const IniFile saved(installation.path("Quillmark.ini"));
    EXPECT_EQ(saved.ReadInteger("Default", "CorvaneType", -1), 4);
    EXPECT_EQ(saved.ReadInteger("Default", "COMPort", -1), 3);
    EXPECT_EQ(saved.ReadString("Default", "FirmwareDirectory", ""), installation.path("fw") + "/");
    EXPECT_EQ(saved.ReadString("Default", "User", ""), "tech");
    EXPECT_TRUE(saved.ReadBool("FTP", "Passive", false));
    const PasswordCipher cipher(QLatin1String(Installation::DefaultCipherKey));
    // Decrypting with the default key proves the typed password, not the earlier fallback, was
    // stored.
    EXPECT_EQ(cipher.DecryptStringENC(saved.ReadString("Default", "Entry", "")), QString("pw_1"));
}

TEST(ShutdownTest, AnEmptyPasswordIsStoredAsTheCipherTextOfTheEmptyText)
{
    TestInstallation installation;
    auto form = StartForm(installation);
    // An empty field stores the encryption of the empty text rather than omitting Entry, so "none"
    // would show a missing key.
    form->ui->edtPassword->clear();
    ASSERT_TRUE(form->close());
    EXPECT_EQ(IniFile(installation.path("Quillmark.ini")).ReadString("Default", "Entry", "none"), storedEntryFor(""));
}

TEST(ShutdownTest, AnEmptyFileFieldLeavesTheFirmwareFolderAlone)
{
    TestInstallation installation;
    installation.writeFile("Quillmark.ini", "[Default]\nFirmwareDirectory=/srv/firmware/\n");
    auto form = StartForm(installation);
    // An empty file field gives no folder to derive, so the stored FirmwareDirectory must stay
    // unchanged.
    form->ui->edFlashFile->clear();
    ASSERT_TRUE(form->close());
    EXPECT_EQ(IniFile(installation.path("Quillmark.ini")).ReadString("Default", "FirmwareDirectory", ""),
              "/srv/firmware/");
}

TEST(ShutdownTest, ACloseWhileBusyIsRefusedAndWritesOnlyThePlacement)
{
    TestInstallation installation;
    installation.writeFile("Quillmark.ini", "[Default]\nUser=admin\nEntry=" + storedEntryFor("keep").toLatin1() + "\n");
    auto form = StartForm(installation);
    // SetBusy(true) puts the form in the state in which a close must be refused.
    form->SetBusy(true);
    form->ui->edtUserName->setText("changed");

    EXPECT_FALSE(form->close());
    EXPECT_EQ(installation.prompts->errorBoxes,
              QStringList{"Cannot close while flashing.\nPlease first press cancel, however,\ndevice may be left unusable."});
    const QSet<QString> expected = {"Default/User", "Default/Entry", "Common/Maximized", "Common/Left",
                                    "Common/Top",   "Common/Right",  "Common/Bottom",    "Common/Saved"};
    // User and Entry were already written by the setup, so a refused close adds only the Common
    // placement keys.
    EXPECT_EQ(keysOf(installation.readFile("Quillmark.ini")), expected);
    // The edited user name is not saved; the stored value survives.
    EXPECT_EQ(IniFile(installation.path("Quillmark.ini")).ReadString("Default", "User", ""), "admin");
    EXPECT_FALSE(QFile::exists(installation.path("Status.ini")));

    // "E&xit" is the same request.
    form->ui->dxbrbtnExit1->trigger();
    // Triggering the Exit action produces a second identical refusal, so it goes through the same
    // close path.
    EXPECT_EQ(installation.prompts->errorBoxes.size(), 2);
    form->SetBusy(false);
    // Once busy is cleared, the same form may close.
    EXPECT_TRUE(form->close());
}

TEST(ShutdownTest, WindowPlacementIsSavedAndRestored)
{
    TestInstallation installation;
    {
        auto form = StartForm(installation);
        form->show();
        // A size that fits the test screen (800 x 800) with the window's frame.
        form->setGeometry(40, 50, 720, 640);
        ASSERT_TRUE(form->close());
    }
    const IniFile saved(installation.path("Quillmark.ini"));
    EXPECT_TRUE(saved.ReadBool("Common", "Saved", false));
    // Right minus Left equals the width exactly, so Right and Bottom are stored as Left plus width
    // and Top plus height.
    EXPECT_EQ(saved.ReadInteger("Common", "Right", 0) - saved.ReadInteger("Common", "Left", 0), 720);
    EXPECT_EQ(saved.ReadInteger("Common", "Bottom", 0) - saved.ReadInteger("Common", "Top", 0), 640);

    auto form = StartForm(installation);
    form->show();
    // The restored geometry must match the saved rectangle exactly, position included.
    EXPECT_EQ(form->geometry(), QRect(40, 50, 720, 640));
}

TEST(ShutdownTest, APlacementOffEveryScreenMovesToTheOrigin)
{
    TestInstallation installation;
    // A saved placement far beyond any screen; the form must land on a screen near the origin and
    // keep its size.
    installation.writeFile("Quillmark.ini",
                           "[Common]\nSaved=1\nMaximized=0\nLeft=50000\nTop=50000\nRight=50720\nBottom=50640\n");
    auto form = StartForm(installation);
    form->show();
    EXPECT_NE(QGuiApplication::screenAt(form->geometry().topLeft()), nullptr);
    // The limit of 20 leaves room for a frame offset rather than demanding exactly zero.
    EXPECT_LE(form->geometry().left(), 20);
    EXPECT_EQ(form->geometry().size(), QSize(720, 640));
}

// The window's frame lies inside the available area of its screen, and the parts a run needs
// (buttons, progress bar, results log, status bar) lie inside the window.
void expectFitsItsScreen(TMainForm& form)
{
    const QRect area = form.screen()->availableGeometry();
    // Streaming both rectangles into the failure message shows how far the frame overflows the
    // screen.
    EXPECT_TRUE(area.contains(form.frameGeometry())) << form.frameGeometry() << " in " << area;
    const QRect inside = form.rect();
    for (QWidget* part : {static_cast<QWidget*>(form.ui->btnBegin), static_cast<QWidget*>(form.ui->ProgressBar),
                          static_cast<QWidget*>(form.ui->redStatus), static_cast<QWidget*>(form.ui->StatusLine)}) {
        EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
        // Each part's rectangle is mapped into form coordinates before it is tested against the
        // form's own rectangle.
        EXPECT_TRUE(inside.contains(QRect(part->mapTo(&form, QPoint(0, 0)), part->size()))) << part->objectName().toStdString();
    }
    // The log must not be squeezed below its minimum height to make the window fit.
    EXPECT_GE(form.ui->redStatus->height(), form.ui->redStatus->minimumHeight());
}

TEST(WindowFitTest, AtFirstStartTheDesignedSizeIsReducedToTheScreen)
{
    TestInstallation installation;
    auto form = StartForm(installation);
    form->show();
    // Lets pending layout and resize events run, so sizes are measured after the window has
    // settled.
    QCoreApplication::processEvents();
    // The test screen (800 x 800) is lower than the designed window.
    EXPECT_LT(form->height(), 931);
    expectFitsItsScreen(*form);
}

TEST(WindowFitTest, StoredPlacementsBeyondTheScreenAreBounded)
{
    // An oversized window, the full int range (whose width does not fit in an int), a window
    // running off the bottom-right, and one whose Right and Bottom lie before Left and Top.
    const char* placements[] = {
        "Left=0\nTop=0\nRight=5000\nBottom=4000",
        "Left=-2147483648\nTop=-2147483648\nRight=2147483647\nBottom=2147483647",
        "Left=700\nTop=700\nRight=1500\nBottom=1500",
        "Left=300\nTop=200\nRight=100\nBottom=50",
    };
    for (const char* placement : placements) {
        // Tags every failure in this iteration with the placement that caused it.
        SCOPED_TRACE(placement);
        TestInstallation installation;
        installation.writeFile("Quillmark.ini", QByteArray("[Common]\nSaved=1\nMaximized=0\n") + placement + "\n");
        auto form = StartForm(installation);
        form->show();
        QCoreApplication::processEvents();
        expectFitsItsScreen(*form);
        EXPECT_GE(form->width(), form->minimumWidth());
        EXPECT_GE(form->height(), form->minimumHeight());
    }
}

TEST(WindowFitTest, WhenHeightIsShortTheInstructionsGiveWayFirst)
{
    TestInstallation installation;
    // Fits the 800 x 800 screen; shrinking by 120 must take all of that height from the
    // instructions group box while the log keeps its height.
    installation.writeFile("Quillmark.ini", "[Common]\nSaved=1\nLeft=0\nTop=0\nRight=700\nBottom=780\n");
    auto form = StartForm(installation);
    form->show();
    QCoreApplication::processEvents();
    const int logHeight = form->ui->redStatus->height();
    const int instructionsHeight = form->ui->gbx4Instructions->height();
    form->resize(form->width(), form->height() - 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->ui->redStatus->height(), logHeight);
    EXPECT_EQ(form->ui->gbx4Instructions->height(), instructionsHeight - 120);
}

TEST(ShutdownTest, StartupStoredPasswordSurvivesAFailedStart)
{
    // A password that start-up never loaded must not be overwritten by the close.
    TestInstallation installation;
    const QString entry = storedEntryFor("precious");
    installation.writeFile("Quillmark.ini", "[Default]\nEntry=" + entry.toLatin1() + "\n");
    // FormCreate is skipped, so nothing is loaded; the close must not replace the stored Entry
    // with the empty password field.
    TMainForm form(installation.context());  // FormCreate never ran
    ASSERT_TRUE(form.close());
    EXPECT_EQ(IniFile(installation.path("Quillmark.ini")).ReadString("Default", "Entry", ""), entry);
}

TEST(ShutdownTest, AStartAndACloseKeepEveryLineOfAWindowsSettingsFile)
{
    // Written by the Windows tool: Windows-1252 names, CR LF.
    const QByteArray windows = "; saved by the \xe9quipe\r\n[Default]\r\nCorvaneType=4\r\nUser=J\xfcrgen\r\n"
                               "FlashFile_6700=C:\\Donn\xe9" "es\\C6700.bin\r\nNote=\xe9t\xe9 \x80\r\n\r\n"
                               "[FTP]\r\nPassive=1\r\n";
    TestInstallation installation;
    installation.writeFile("Quillmark.ini", windows);
    auto form = StartForm(installation);
    // Windows-1252 bytes are decoded to the matching characters, not replaced.
    EXPECT_EQ(form->ui->edtUserName->text(), QStringLiteral("J\u00fcrgen"));
    ASSERT_TRUE(form->close());

    const QByteArray after = installation.readFile("Quillmark.ini");
    qsizetype from = 0;
    // Splitting leaves an empty piece after the final '\n', and mid drops it. Each original line,
    // CR included, must appear in the same order after the close.
    for (const QByteArray& line : windows.split('\n').mid(0, windows.count('\n'))) {
        const qsizetype at = after.indexOf(line + '\n', from);
        EXPECT_GE(at, from) << "changed or moved: " << line.toStdString();
        // On a miss, from stays put, so one missing line does not make all later lines fail.
        from = at < 0 ? from : at + line.size() + 1;
    }
    // Lines added by the close must also use CR LF.
    EXPECT_EQ(after.count("\r\n"), after.count('\n')) << "every line ends in CR LF";
    EXPECT_FALSE(after.contains("\xef\xbf\xbd")) << "no replacement characters";
    EXPECT_TRUE(after.contains("\r\nEntry=")) << "the keys of the close were written";
}

TEST(ShutdownTest, AStoredPasswordThatCannotBeReadIsKeptUntilANewOneIsTyped)
{
    // Four kinds of unreadable Entry, each tried with an empty field and with a newly typed
    // password.
    const QString otherKey = QStringLiteral("00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF");
    const struct {
        const char* name;
        QByteArray entry;
    } cases[] = {
        {"another installation's key", PasswordCipher(otherKey).EncryptStringENC("theirs").toLatin1()},
        {"not hexadecimal", "XYZ"},
        {"cut short", "0123"},
        {"not the cipher text of a text", QByteArray(32, 'A')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& typed : {QString(), QStringLiteral("new_pw")}) {
            TestInstallation installation;
            installation.writeFile("Quillmark.ini", "[Default]\r\nUser=admin\r\nEntry=" + c.entry + "\r\n");
            auto form = StartForm(installation);
            // Each case must produce an empty field and exactly one warning line naming the stored
            // password.
            EXPECT_EQ(form->ui->edtPassword->text(), "");
            const QStringList warnings =
                form->ui->redStatus->toPlainText().split('\n').filter(QRegularExpression("^Warning:"));
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings[0].contains("stored password")) << warnings[0].toStdString();

            form->ui->edtPassword->setText(typed);
            ASSERT_TRUE(form->close());
            const QString stored = IniFile(installation.path("Quillmark.ini")).ReadString("Default", "Entry", "");
            if (typed.isEmpty()) {
                // An empty field leaves the unreadable Entry byte for byte. With a readable entry,
                // an empty field instead stores the encryption of the empty text, as in the
                // earlier test.
                EXPECT_EQ(stored, QString::fromLatin1(c.entry));
            } else {
                // A typed password replaces the unreadable entry, encrypted with the default key.
                EXPECT_EQ(PasswordCipher(QLatin1String(Installation::DefaultCipherKey)).DecryptStringENC(stored), typed);
            }
        }
    }
}

TEST(ShutdownTest, AFailedSaveAtCloseIsShownInABoxNamingTheFileAndTheReason)
{
    const struct {
        const char* name;
        const char* folderInTheWay;       // made where a settings file should be
        const char* missingInstallation;  // the installation folder the window is given instead
        QStringList failing;
    } cases[] = {
        {"settings file is a folder", "Quillmark.ini", nullptr, {"Quillmark.ini"}},
        {"status file is a folder", "Status.ini", nullptr, {"Status.ini"}},
        {"installation folder missing", nullptr, "not-there", {"Quillmark.ini", "Status.ini"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation installation;
        MainFormContext context = installation.context();
        if (c.folderInTheWay) {
            // A folder with the settings file's name makes that one save fail while the other file
            // still saves.
            ASSERT_TRUE(QDir(installation.folder()).mkdir(c.folderInTheWay));
        }
        if (c.missingInstallation)
            context.installFolder = installation.path(c.missingInstallation);
        TMainForm form(context);
        form.FormCreate();
        ASSERT_TRUE(form.close());

        // All failures share one box, in which the parts are separated by blank lines,
        // Quillmark.ini first.
        ASSERT_EQ(installation.prompts->errorBoxes.size(), 1);
        const QString box = installation.prompts->errorBoxes[0];
        const QStringList parts = box.split("\n\n");
        ASSERT_EQ(parts.size(), c.failing.size()) << box.toStdString();
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // Each part starts with the full path and ":\n"; the length check requires a reason
            // after it.
            const QString head = "Unable to save the settings file " + QDir(context.installFolder).filePath(c.failing[i]) + ":\n";
            EXPECT_TRUE(parts[i].startsWith(head)) << parts[i].toStdString();
            EXPECT_GT(parts[i].size(), head.size()) << "no reason given";
        }
    }
}

TEST(ShutdownTest, AFailedSaveInAJobIsPrinted)
{
    TestInstallation installation;
    installation.installDocuments();
    installation.writeFile("fw/a.bin", "image a");
    // A folder in place of the settings file forces the save to fail during a command-line run.
    ASSERT_TRUE(QDir(installation.folder()).mkdir("Quillmark.ini"));
    auto form = StartForm<RecordingForm>(installation, {"-m:6600", "-i:127.0.0.1", "-f:" + installation.path("fw/a.bin")});
    // With these arguments, the form is expected to run the job that RecordingForm records as
    // "network".
    EXPECT_EQ(form->ran, QStringList{"network"});
    // In this run the failure goes to the console with an "Error: " prefix instead of a box.
    EXPECT_TRUE(installation.console->written.contains(
        "Error: Unable to save the settings file " + installation.path("Quillmark.ini").toUtf8() + ": "));
}

TEST(WorkFolderTest, RemovedWhenEmptyKeptWhenNot)
{
    // Redirects GetTempFolder into a throwaway folder for the test's lifetime.
    const ScopedStateFolder state;
    TestInstallation installation;
    QString emptyFolder;
    QString fullFolder;
    {
        auto form = StartForm(installation);
        form->CreateWorkFolder();
        emptyFolder = form->WorkFolder;
        // In the user's state folder, which a reboot keeps; every folder made for it is the owner's only.
        EXPECT_EQ(TMainForm::GetTempFolder(), state.path() + "/Quillmark/work/");
        // Work folders are named by a braced identifier and end in a slash.
        EXPECT_TRUE(emptyFolder.startsWith(TMainForm::GetTempFolder() + "{"));
        EXPECT_TRUE(emptyFolder.endsWith("}/"));
        EXPECT_TRUE(QDir(emptyFolder).exists());
        for (const QString& folder : {state.path() + "/Quillmark", state.path() + "/Quillmark/work", emptyFolder})
            EXPECT_EQ(QFile::permissions(folder) & 0x0077, 0) << folder.toStdString();
    }
    // Destroying a form whose work folder is empty removes both the folder and its lock.
    EXPECT_FALSE(QDir(emptyFolder).exists());
    EXPECT_EQ(QDir(TMainForm::GetTempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{})
        << "nothing is left of it, its lock neither";
    {
        auto form = StartForm(installation);
        form->CreateWorkFolder();
        fullFolder = form->WorkFolder;
        // A file left inside the work folder must keep it from being removed when the form is
        // destroyed.
        QFile file(fullFolder + "left.crf");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(QFile::exists(fullFolder + "left.crf"));
    // Cleaned up by hand; the work root itself must remain.
    QDir(fullFolder).removeRecursively();
    EXPECT_TRUE(QDir(TMainForm::GetTempFolder()).exists());
}

// The work folders of ended processes: copies of a configuration are named at every start and
// never deleted; what holds nothing goes. A folder whose process still runs is left alone: here a
// second window, whose work folder lock is held as another process's would be.
TEST(WorkFolderTest, AStartNamesTheCopiesOfEndedRunsAndRemovesWhatHoldsNothing)
{
    const ScopedStateFolder state;
    TestInstallation installation;
    installation.installDocuments();
    const QString root = TMainForm::GetTempFolder();
    struct Leftover {
        QString name;
        QMap<QString, QByteArray> files;
        bool lockLeft;  // a process killed at once leaves its (released) lock beside the folder
    };
    // Four braced work folders, each meant to test one outcome at start-up.
    const QString withCopies = "{0b6d0fa4-6d1a-4c61-9c0e-2f3c1c0d9a01}";
    const QString triggersOnly = "{0b6d0fa4-6d1a-4c61-9c0e-2f3c1c0d9a02}";
    const QString empty = "{0b6d0fa4-6d1a-4c61-9c0e-2f3c1c0d9a03}";
    const QString otherData = "{0b6d0fa4-6d1a-4c61-9c0e-2f3c1c0d9a04}";
    const Leftover leftovers[] = {
        {withCopies,
         {{"C6600_Config_Current.crf", "current"}, {"C6600_Config_Upload.crf", "upload"}, {"ExecuteBootLoad.M4", ""},
          {"SoftReset.exe", ""}},
         true},
        {triggersOnly, {{"ExecuteBootLoad.M4", ""}, {"SoftReset.exe", ""}}, true},
        {empty, {}, false},
        {otherData, {{"SysInfo.txt", "Model Name: C6600-G1"}}, false},
        {"saved", {{"mine.crf", "kept by hand"}}, false},  // not a work folder
    };
    for (const Leftover& leftover : leftovers) {
        ASSERT_TRUE(QDir(root).mkpath(leftover.name));
        for (auto file = leftover.files.begin(); file != leftover.files.end(); ++file)
            ASSERT_TRUE(fixtures::writeFile(root + leftover.name + "/" + file.key(), file.value()));
        if (leftover.lockLeft) {
            // The released lock sits beside the folder, named after it with ".lock".
            ASSERT_TRUE(fixtures::writeFile(root + leftover.name + ".lock", {}));
        }
    }
    auto running = StartForm(installation);
    running->CreateWorkFolder();
    // The running form holds its lock, so this file in its folder must survive the other starts.
    ASSERT_TRUE(fixtures::writeFile(running->WorkFolder + "C6600_Config_Upload.crf", "in use"));

    // Only the two .crf copies are named, in this order.
    const QStringList named = {
        "Warning: A previous run ended early; a configuration copy is kept at: " + root + withCopies +
            "/C6600_Config_Current.crf",
        "Warning: A previous run ended early; a configuration copy is kept at: " + root + withCopies +
            "/C6600_Config_Upload.crf",
    };
    // Two starts show that the copies are named again each time and never deleted.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        auto form = StartForm(installation);
        const QStringList memo = form->ui->redStatus->toPlainText().split('\n');
        EXPECT_EQ(memo.filter("previous run"), named) << memo.join('\n').toStdString();
        // The trigger files beside the copies are removed, leaving only the two configuration
        // copies.
        EXPECT_EQ(QDir(root + withCopies).entryList(QDir::Files),
                  (QStringList{"C6600_Config_Current.crf", "C6600_Config_Upload.crf"}));
        EXPECT_EQ(fixtures::readFile(root + withCopies + "/C6600_Config_Upload.crf"), "upload");
        EXPECT_EQ(QDir(root + otherData).entryList(QDir::Files), QStringList{"SysInfo.txt"});
        // "saved" lacks the braced name of a work folder, so it is left alone.
        EXPECT_EQ(fixtures::readFile(root + "saved/mine.crf"), "kept by hand");
        EXPECT_EQ(fixtures::readFile(running->WorkFolder + "C6600_Config_Upload.crf"), "in use");
        // A folder holding only trigger files goes, together with its lock.
        EXPECT_FALSE(QFile::exists(root + triggersOnly));
        EXPECT_FALSE(QFile::exists(root + triggersOnly + ".lock"));
        EXPECT_FALSE(QFile::exists(root + empty));
    }
}

} // namespace
