#include "app/FrmMain.h"

#include "app/ComboValues.h"
#include "app/CommandLineSwitches.h"
#include "app/WindowPlacement.h"
#include "app/dialogs/Dlg_AdvCommSettings.h"
#include "app/dialogs/Dlg_EditorBase.h"
#include "app/dialogs/Dlg_SelectModels.h"
#include "models/DeviceTypes.h"
#include "network/FilePaths.h"
#include "platform/crypto/PasswordCipher.h"
#include "skins/GroupTitles.h"
#include "skins/OrvexSkins.h"
#include "ui_FrmMain.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QStatusTipEvent>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

namespace {

const QString sectionDefault = QStringLiteral("Default");
const QString sectionDebug = QStringLiteral("Debug");
const QString sectionCommon = QStringLiteral("Common");
const QString closeRefusedText =
    QStringLiteral("Cannot close while flashing.\nPlease first press cancel, however,\ndevice may be left unusable.");

} // namespace

TMainForm::TMainForm(MainFormContext context, QWidget* parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::TMainForm>()),
      Context(std::move(context)),
      Install(Context.installFolder),
      IniCtrlMain(Install.filePath(QStringLiteral("Quillmark.ini"))),
      IniCtrlStatus(Install.filePath(QStringLiteral("Status.ini")))
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillmark.png")));
    // When the window is short of height, the instructions give way, not the results log.
    ui->splitter->setStretchFactor(0, 1);
    ui->splitter->setStretchFactor(1, 0);
    FileOpenDialog.title = QStringLiteral("Select Flash File");
    dlgOpenTBQ = {QStringLiteral("Select Database to open"), {}, {}, QStringLiteral("Tabulon Database Files (*.tbq)|*.tbq"),
                  QStringLiteral("tbq")};
    dlgOpenCLogicFile = {QStringLiteral("Select Corvane Logic file to open"), {}, {},
                         QStringLiteral("Corvane Logic Files (*.clogic)|*.clogic"), QStringLiteral("clogic")};
    ApplySkin(QStringLiteral("PellardPro"));
    connectControls();
    FitGroupTitles(this);
}

TMainForm::~TMainForm()
{
    disconnectControls();
    FormDestroy();
}

void TMainForm::runStartupStep(const char* step, const std::function<void()>& action)
{
    // A failing step must not cost the later ones (the stored password above all).
    try {
        action();
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("Error: Start-up step '%1' failed: %2").arg(QLatin1String(step), QString::fromUtf8(error.what())));
    }
}

void TMainForm::FormCreate()
{
    EraseOnly = false;
    ConsoleMode = false;
    NoEraseWait = false;
    ModelCheckBoxesBound = false;

    if (!Install.folderExists())
        AddLog(QStringLiteral("Error: Installation folder not found: ") + Install.folder());

    runStartupStep("model list", [this] { FillModelCombo(); });
    runStartupStep("model", [this] {
        SetComboValue(ui->cbCorvaneType,
                      QString::number(IniCtrlMain.ReadInteger(sectionDefault, QStringLiteral("CorvaneType"), 4)));
        cbCorvaneTypeChange();
    });
    runStartupStep("firmware folder", [this] {
        if (ui->edFlashFile->text().isEmpty())
            FileOpenDialog.initialFolder = IniCtrlMain.ReadString(sectionDefault, QStringLiteral("FirmwareDirectory"),
                                                                  QStringLiteral("C://Tavrel Data//Firmware//"));
    });
    runStartupStep("serial ports", [this] {
        FillComPorts();
        SetComboValue(ui->cbCOMPort, QString::number(IniCtrlMain.ReadInteger(sectionDefault, QStringLiteral("COMPort"), 1)));
    });
    ShowExtraDetails = IniCtrlMain.ReadBool(sectionDebug, QStringLiteral("ShowExtraDetails"), false);
    ShowOptionDetails = IniCtrlMain.ReadBool(sectionDebug, QStringLiteral("ShowOptionDetails"), false);
    UserVerify = true;
    runStartupStep("password", [this] { loadPassword(); });
    ui->edtUserName->setText(IniCtrlMain.ReadString(sectionDefault, QStringLiteral("User"), QStringLiteral("admin")));
    ui->cbxUsePassiveMode->setChecked(IniCtrlMain.ReadBool(QStringLiteral("FTP"), QStringLiteral("Passive"), false));
    runStartupStep("tool groups", [this] { setUpToolGroups(); });

    if (Context.commandLine.startsDriver) {
        LoggingClient.Disable();
        KeepLogFile = false;
        LogFileLines.clear();
        RunCommandLine();
        if (ExitCode)
            return;
    }
    // No display shows the window: the start ends instead of waiting for a user.
    if (Context.windowless) {
        endWithoutWindow();
        return;
    }

    setUpLoggingClient();
    ConsoleMode = false;
    EraseOnly = false;
    KeepLogFile = false;
    NamePreviousRunCopies();
}

void TMainForm::loadPassword()
{
    const QString entry = IniCtrlMain.ReadString(sectionDefault, QStringLiteral("Entry"), QString());
    if (entry.isEmpty()) {
        ui->edtPassword->setText(Install.fallbackPassword());
    } else {
        const PasswordCipher cipher(Install.cipherKey());
        const std::optional<QString> password = cipher.DecryptStringENC(entry);
        ui->edtPassword->setText(password.value_or(QString()));
        StoredEntryUnreadable = !password;
        if (StoredEntryUnreadable)
            AddLog(QStringLiteral("Warning: The stored password could not be read; it is kept until a new "
                                  "password is entered"));
    }
    PasswordLoaded = true;
}

void TMainForm::setUpToolGroups()
{
    struct ToolGroup {
        QGroupBox* group;
        QLabel* label;
        QLineEdit* edit;
        QLabel* warning;
        QByteArray* path;
        bool (TMainForm::*locate)();
        QString section;
        QString checkKey;
        QString fileKey;
    };
    const ToolGroup groups[] = {
        {ui->grpbxTabulon, ui->lblTabulonDatabase, ui->edtDatabaseFile, ui->lblTabulonWarning, &TabulonPath,
         &TMainForm::LocateTabulon, QStringLiteral("Tabulon"), QStringLiteral("UpgradeMap"), QStringLiteral("DatabaseFile")},
        {ui->grpbxCLogic, ui->lblCLogicFile, ui->edtCLogicFile, ui->lblCLogicWarning, &CLogicIDEPath,
         &TMainForm::LocateCLogicIDE, QStringLiteral("CLogic"), QStringLiteral("UpgradeFile"), QStringLiteral("CLogicFile")},
    };
    for (const ToolGroup& g : groups) {
        g.group->setChecked(false);
        g.label->setEnabled(false);
        g.edit->setEnabled(false);
        g.path->clear();
        const bool installed = (this->*g.locate)();
        g.group->setEnabled(installed);
        g.warning->setVisible(!installed);
        if (installed) {
            g.group->setChecked(IniCtrlMain.ReadBool(g.section, g.checkKey, false));
            g.edit->setText(IniCtrlMain.ReadString(g.section, g.fileKey, QString()));
            g.label->setEnabled(g.group->isChecked());
            g.edit->setEnabled(g.group->isChecked());
        }
    }
}

void TMainForm::setUpLoggingClient()
{
    if (IniCtrlMain.ReadBool(sectionDebug, QStringLiteral("CodeSiteViewer"), false))
        LoggingClient.EnableLiveViewer();
    else if (IniCtrlMain.ReadBool(sectionDebug, QStringLiteral("LogResults"), false))
        LoggingClient.EnableFile(Install.filePath(QStringLiteral("Logs/Quillmark.csl")));
    else
        LoggingClient.Disable();
}

void TMainForm::CreateDialogs()
{
    if (AdvCommSettingsForm)
        return;
    AdvCommSettingsForm = new TAdvCommSettingsForm(this);
    DlgEditorBaseForm = new TDlgEditorBaseForm(this);
    frmSelectModels = new TfrmSelectModels(this);
}

bool TMainForm::FormClose()
{
    if (ui->btnCancel->isEnabled() || RunInProgress()) {
        ShowErrorBox(closeRefusedText);
        return false;
    }
    WriteStatusComplete(4);

    EnsureComboValue(ui->cbCorvaneType, true);
    EnsureComboValue(ui->cbCOMPort, false);
    if (SelectedModelId() >= 0)
        WriteSettingInt(sectionDefault, QStringLiteral("CorvaneType"), SelectedModelId());
    SaveModelFlashFile();

    bool portOk = false;
    const int port = ComboValue(ui->cbCOMPort).toInt(&portOk);
    if (portOk)
        WriteSettingInt(sectionDefault, QStringLiteral("COMPort"), port);

    if (!ui->edtIPAddress->isHidden()) {
        SaveModelIPAddress();
        SaveModelFTPPort();
    }

    const QString file = ui->edFlashFile->text();
    if (!file.isEmpty()) {
        WriteSetting(sectionDefault, QStringLiteral("FirmwareDirectory"), FolderPart(file));
    }
    WriteSetting(sectionDefault, QStringLiteral("User"), ui->edtUserName->text());
    WriteSettingBool(QStringLiteral("FTP"), QStringLiteral("Passive"),
                                                           ui->cbxUsePassiveMode->isChecked());

    if (ui->grpbxTabulon->isEnabled()) {
        WriteSettingBool(QStringLiteral("Tabulon"), QStringLiteral("UpgradeMap"), ui->grpbxTabulon->isChecked());
        WriteSetting(QStringLiteral("Tabulon"), QStringLiteral("DatabaseFile"),
                                                                 ui->edtDatabaseFile->text());
    }
    if (ui->grpbxCLogic->isEnabled()) {
        WriteSettingBool(QStringLiteral("CLogic"), QStringLiteral("UpgradeFile"), ui->grpbxCLogic->isChecked());
        WriteSetting(QStringLiteral("CLogic"), QStringLiteral("CLogicFile"),
                                                                 ui->edtCLogicFile->text());
    }

    // A password field that start-up never filled must not overwrite the stored one, nor may an empty
    // field replace a stored password that could not be read (another installation's key).
    if (PasswordLoaded && !(StoredEntryUnreadable && ui->edtPassword->text().isEmpty())) {
        const PasswordCipher cipher(Install.cipherKey());
        WriteSetting(sectionDefault, QStringLiteral("Entry"),
                                                                 cipher.EncryptStringENC(ui->edtPassword->text()));
    }
    return true;
}

// The work folder goes only when it is empty: a configuration copy that a run kept stays in it.
// The scratch files of a build that no run used (a job whose build failed) go first.
void TMainForm::FormDestroy()
{
    if (!WorkFolderMade.isEmpty()) {
        for (const QString& name : ScratchFileNames)
            QFile::remove(WorkFolderMade + name);
    }
    WorkClaim.Release();
    WorkFolderMade.clear();
}

QString TMainForm::GetTempFolder()
{
    QString error;
    MakeWorkFolderRoot(&error);  // a failure shows when the work folder is made in it
    return WorkFolderRoot();
}

void TMainForm::CreateWorkFolder()
{
    const QUuid guid = QUuid::createUuid();
    if (guid.isNull()) {
        WorkFolder = GetTempFolder();
        return;
    }
    QString error;
    const QString folder = WorkFolderRoot() + guid.toString(QUuid::WithBraces);
    WorkFolder = folder + QLatin1Char('/');
    if (MakeWorkFolderRoot(&error) && WorkClaim.Create(folder, &error))
        WorkFolderMade = WorkFolder;
    else
        AddLog(QStringLiteral("Error: Unable to create the work folder ") + WorkFolder + QStringLiteral(": ") + error);
}

void TMainForm::WriteSetting(const QString& section, const QString& key, const QString& value)
{
    if (SettingsHeld)
        return;
    reportWriteFailure(IniCtrlMain, IniCtrlMain.WriteString(section, key, value));
}

void TMainForm::WriteSettingInt(const QString& section, const QString& key, int value)
{
    if (SettingsHeld)
        return;
    reportWriteFailure(IniCtrlMain, IniCtrlMain.WriteInteger(section, key, value));
}

void TMainForm::WriteSettingBool(const QString& section, const QString& key, bool value)
{
    if (SettingsHeld)
        return;
    reportWriteFailure(IniCtrlMain, IniCtrlMain.WriteBool(section, key, value));
}

void TMainForm::WriteStatusComplete(int value)
{
    reportWriteFailure(IniCtrlStatus, IniCtrlStatus.WriteInteger(QStringLiteral("Status"), QStringLiteral("Complete"), value));
}

void TMainForm::reportWriteFailure(IniFile& file, bool written)
{
    if (written)
        return;
    if (CloseSaveFailures)
        CloseSaveFailures->try_emplace(file.path(), file.lastError());
    if (FailedSettingsWrites.contains(file.path()))
        return;
    FailedSettingsWrites.append(file.path());
    AddLog(QStringLiteral("Error: Unable to save the settings file %1: %2").arg(file.path(), file.lastError()));
}

void TMainForm::showCloseSaveFailures(const std::map<QString, QString>& failures)
{
    QStringList texts;
    for (const auto& [path, reason] : failures)
        texts.append(QStringLiteral("Unable to save the settings file %1:\n%2").arg(path, reason));
    if (!texts.isEmpty())
        ShowErrorBox(texts.join(QStringLiteral("\n\n")));
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The results log goes away with the window: what could not be saved is shown in a box.
    CloseSaveFailures.emplace();
    saveWindowPlacement();
    const bool closing = FormClose();
    const std::map<QString, QString> failures = *std::exchange(CloseSaveFailures, std::nullopt);
    if (closing) {
        showCloseSaveFailures(failures);
        event->accept();
    } else {
        event->ignore();
    }
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!PlacementRestored) {
        PlacementRestored = true;
        restoreWindowPlacement();
    }
}

bool TMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TMainForm::saveWindowPlacement()
{
    const QRect normal = normalGeometry();
    WriteSettingBool(sectionCommon, QStringLiteral("Maximized"), isMaximized());
    WriteSettingInt(sectionCommon, QStringLiteral("Left"), normal.left());
    WriteSettingInt(sectionCommon, QStringLiteral("Top"), normal.top());
    WriteSettingInt(sectionCommon, QStringLiteral("Right"), normal.left() + normal.width());
    WriteSettingInt(sectionCommon, QStringLiteral("Bottom"), normal.top() + normal.height());
    WriteSettingBool(sectionCommon, QStringLiteral("Saved"), true);
}

void TMainForm::restoreWindowPlacement()
{
    const bool saved = IniCtrlMain.ReadBool(sectionCommon, QStringLiteral("Saved"), false);
    std::optional<QRect> stored;
    if (saved) {
        const auto saturated = [](qint64 value) {
            return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        };
        StoredPlacement edges;
        edges.left = IniCtrlMain.ReadInteger(sectionCommon, QStringLiteral("Left"), x());
        edges.top = IniCtrlMain.ReadInteger(sectionCommon, QStringLiteral("Top"), y());
        edges.right = IniCtrlMain.ReadInteger(sectionCommon, QStringLiteral("Right"), saturated(qint64(edges.left) + width()));
        edges.bottom = IniCtrlMain.ReadInteger(sectionCommon, QStringLiteral("Bottom"), saturated(qint64(edges.top) + height()));
        stored = BoundedPlacement(edges, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        if (!QGuiApplication::screenAt(stored->topLeft()))
            stored->moveTopLeft(QPoint(0, 0));
    }
    PlaceOnScreen(*this, stored, size(), saved && IniCtrlMain.ReadBool(sectionCommon, QStringLiteral("Maximized"), false));
}
