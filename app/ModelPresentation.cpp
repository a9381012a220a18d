#include "app/FrmMain.h"

#include "app/HourglassCursor.h"
#include "app/ComboValues.h"
#include "app/IpAddressEditor.h"
#include "app/ModelPresentationTable.h"
#include "models/DeviceTypes.h"
#include "models/ModelQueries.h"
#include "network/FilePaths.h"
#include "network/UploadPlan.h"
#include "platform/richtext/RtfReader.h"
#include "skins/ColourContrast.h"
#include "ui_FrmMain.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIntValidator>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

#include <optional>

namespace {

const QString sectionDefault = QStringLiteral("Default");
const QString defaultFtpPort = QStringLiteral("21");
const QColor focusedFieldColour(173, 201, 251);
constexpr int reminderGap = 10;

void setBaseColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

QAction* errorMarkOf(QLineEdit* edit)
{
    return edit->findChild<QAction*>(edit->objectName() + QStringLiteral("ErrorMark"));
}

// User name and password: one to fifteen ASCII letters, digits or underscores. The blank text
// passes the mask so that finishing the edit still runs the blank-field check.
void setUpSecurityEditor(QLineEdit* edit)
{
    static const QRegularExpression mask(QStringLiteral("[A-Za-z0-9_]{0,15}"));
    edit->setValidator(new QRegularExpressionValidator(mask, edit));
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [] { QApplication::beep(); });
    QAction* mark = edit->addAction(edit->style()->standardIcon(QStyle::SP_MessageBoxCritical),
                                    QLineEdit::TrailingPosition);
    mark->setObjectName(edit->objectName() + QStringLiteral("ErrorMark"));
    mark->setVisible(false);
}

} // namespace

void TMainForm::SetUpModelEditors()
{
    setUpSecurityEditor(ui->edtUserName);
    setUpSecurityEditor(ui->edtPassword);
    // "*" for each character. The field reads the character from its style only on a style change,
    // which a style sheet set under the application's own sheet does not always bring.
    ui->edtPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    ui->edtPassword->ensurePolished();
    QEvent styleChange(QEvent::StyleChange);
    QCoreApplication::sendEvent(ui->edtPassword, &styleChange);
    ui->edtFTPPort->setValidator(new QIntValidator(0, 65535, ui->edtFTPPort));
    SetUpIpAddressEditor(ui->edtIPAddress);

    // As designed, the security panel holds all three of its sub-panels.
    ui->pnlSecurity->setFixedHeight(ui->pnlSecurityTop->maximumHeight() + ui->pnlTabulon->maximumHeight() +
                                    ui->pnlCorvaneLogic->maximumHeight());
    ui->redReminder->setEnabled(false);
    ui->redReminder->setLineWrapMode(QTextEdit::NoWrap);
    ui->pnlReminder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TMainForm::cbCorvaneTypeChange()
{
    DeviceWord = QByteArrayLiteral("Corvane");
    EnsureComboValue(ui->cbCorvaneType, true);
    const int id = SelectedModelId();

    PlaceReminder(true);
    ui->redReminder->clear();
    ui->edtSteps->clear();
    ui->btnBegin->setEnabled(false);

    const ModelPresentation* row = FindModelPresentation(id);
    if (!row) {
        // No listed model: nothing to present and nothing to run.
        ui->btnVerify->setEnabled(false);
        return;
    }
    DeviceWord = row->deviceWord;
    const bool network = IsNetworkModel(id, false);
    const bool adapter = IsAdapterModel(id);
    ShowModelInstructions(row->defaultExtension, row->filter, network, adapter, row->instructionsFile);
    if (row->reminder == ReminderKind::RunFile)
        AddReminderLines(ReminderLines(ReminderKind::RunFile));

    LoadModelFlashFile();

    ui->gbxSelectPort->setVisible(id != ModelJ7 && !adapter);
    ui->pnlSecurity->setVisible(network);
    ui->pnlMainTop->setFixedHeight(ui->pnlPrimarySettings->maximumHeight() +
                                   (network ? ui->pnlSecurity->maximumHeight() : 0));

    if (!adapter) {
        if (network) {
            LoadModelIPAddress();
            LoadModelFTPPort();
            ui->lbCommPort->setText(QStringLiteral("IP:"));
            ui->gbxSelectPort->setTitle(QStringLiteral(" Select Corvane IP Address "));
        } else {
            ui->lbCommPort->setText(QStringLiteral("COM Port:"));
            ui->gbxSelectPort->setTitle(QStringLiteral(" Select COM Port "));
        }
        // The IP editor lies over the COM-port box.
        ui->edtIPAddress->setVisible(network);
        ui->cbCOMPort->setVisible(!network);
    }

    ui->gbxVerifyFile->setVisible(network);
    ui->gbxVerifyFile->setTitle(QStringLiteral(" Verify File "));
    for (QWidget* transferBox : {static_cast<QWidget*>(ui->pnlDownloadRight), static_cast<QWidget*>(ui->edProgress),
                                 static_cast<QWidget*>(ui->edRetryProgress), static_cast<QWidget*>(ui->lblBytesSent),
                                 static_cast<QWidget*>(ui->lblRate), static_cast<QWidget*>(ui->lbSize),
                                 static_cast<QWidget*>(ui->lbRetries)})
        transferBox->setVisible(network);

    SetProgress(0);
    edFlashFileChange();
}

void TMainForm::ShowModelInstructions(const QString& defaultExtension, const QString& filter, bool networkReminder,
                                      bool adapterReminder, const QString& instructionsFile)
{
    FileOpenDialog.defaultExtension = defaultExtension;
    FileOpenDialog.filter = filter;

    // A missing document leaves the viewer empty and the model change goes on. A command-line
    // job has no use for the viewer, so its console does not hear about it.
    const QString path = Install.filePath(QStringLiteral("Documents/") + instructionsFile);
    QFile document(path);
    if (document.open(QIODevice::ReadOnly))
        ui->edtSteps->setHtml(RtfToHtml(document.readAll()));
    else if (!ConsoleMode && !document.exists())
        AddLog(QStringLiteral("Error: Instructions file not found: ") + path);
    else if (!ConsoleMode)
        AddLog(QStringLiteral("Error: Unable to read the instructions file %1: %2").arg(path, document.errorString()));

    if (adapterReminder)
        AddReminderLines(ReminderLines(ReminderKind::Adapter));
    if (networkReminder)
        AddReminderLines(ReminderLines(ReminderKind::Network));
}

void TMainForm::ShowCompletionSteps()
{
    PlaceReminder(false);
    ui->redReminder->clear();
    if (const ModelPresentation* row = FindModelPresentation(SelectedModelId()))
        AddReminderLines(CompletionLines(*row));
}

void TMainForm::HideCompletionSteps()
{
    if (ui->layInstructions->indexOf(ui->pnlReminder) == 0)
        return;
    PlaceReminder(true);
    ui->redReminder->clear();
    if (const ModelPresentation* row = FindModelPresentation(SelectedModelId()))
        AddReminderLines(ReminderLines(row->reminder));
}

void TMainForm::PlaceReminder(bool aboveInstructions)
{
    QVBoxLayout* group = ui->layInstructions;
    group->removeWidget(ui->pnlReminder);
    group->insertWidget(aboveInstructions ? 0 : group->indexOf(ui->edtSteps) + 1, ui->pnlReminder);
    ui->layReminder->setContentsMargins(0, aboveInstructions ? reminderGap : 0, 0, aboveInstructions ? 0 : reminderGap);
}

void TMainForm::AddReminderLines(const QStringList& lines)
{
    QTextEdit* memo = ui->redReminder;
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    QTextCharFormat highlighted;
    highlighted.setFontItalic(true);
    // The highlight colour, dark enough to read on the (disabled) memo's background.
    highlighted.setForeground(DarkenedToContrast(memo->palette().color(QPalette::Active, QPalette::Highlight),
                                                 memo->palette().color(QPalette::Disabled, QPalette::Base), 4.6));

    QTextCursor cursor(memo->document());
    cursor.movePosition(QTextCursor::End);
    for (const QString& line : lines) {
        if (!memo->document()->isEmpty())
            cursor.insertBlock();
        cursor.setBlockFormat(centred);
        cursor.insertText(line, highlighted);
    }

    // The memo shows exactly these lines; the panel takes the memo's height.
    QFont italic = memo->font();
    italic.setItalic(true);
    const int textHeight = QFontMetrics(italic).lineSpacing() * static_cast<int>(lines.size());
    const int memoHeight = textHeight + 2 * static_cast<int>(memo->document()->documentMargin()) + 2 * memo->frameWidth();
    memo->setFixedHeight(memoHeight);
    const QMargins gaps = ui->layReminder->contentsMargins();
    ui->pnlReminder->setFixedHeight(memoHeight + gaps.top() + gaps.bottom());
}

void TMainForm::edFlashFileChange()
{
    HourglassCursor busy;
    const int id = SelectedModelId();
    const QString file = ui->edFlashFile->text();

    if (IsNetworkModel(id, false)) {
        ui->btnVerify->setEnabled(!file.isEmpty());
        ui->btnBegin->setEnabled(false);
        const bool toolPanels = IsNetworkModel(id, true) && UpperExtension(file) == QLatin1String(".BIN");
        ui->pnlTabulon->setVisible(toolPanels);
        ui->pnlCorvaneLogic->setVisible(toolPanels);
        int securityHeight = ui->pnlSecurityTop->maximumHeight();
        if (toolPanels)
            securityHeight += ui->pnlTabulon->maximumHeight() + ui->pnlCorvaneLogic->maximumHeight();
        ui->pnlSecurity->setFixedHeight(securityHeight);
        ui->pnlMainTop->setFixedHeight(securityHeight + ui->pnlPrimarySettings->maximumHeight());
    } else if (id == ModelJ7 || IsAdapterModel(id)) {
        ui->btnBegin->setEnabled(!file.isEmpty());
    }

    // A file that a build made in the work folder goes with the folder: it is not remembered.
    const bool builtFile = !WorkFolder.isEmpty() && file.startsWith(WorkFolder);
    if (!file.isEmpty() && !builtFile) {
        SaveModelFlashFile();
        const QString folder = FolderPart(file);
        WriteSetting(sectionDefault, QStringLiteral("FirmwareDirectory"), folder);
        FileOpenDialog.initialFolder = folder;
    }
}

void TMainForm::edFlashFileButtonClick()
{
    FileOpenDialog.fileName = ui->edFlashFile->text();
    const std::optional<QString> chosen = Context.prompts->OpenFile(this, FileOpenDialog);
    if (!chosen)
        return;
    ui->edFlashFile->setText(*chosen);
    SaveModelFlashFile();
}

QString TMainForm::ModelKey(const QString& prefix) const
{
    const QString model = ui->cbCorvaneType->currentText();
    return model.isEmpty() ? QString() : prefix + model;
}

namespace {

// A text kept per model under its key prefix, shown in one editor.
struct PerModelText {
    QString keyPrefix;
    QLineEdit* Ui::TMainForm::*editor;
    QString missingText;  // shown for a model that has none stored
};

const PerModelText flashFileText{QStringLiteral("FlashFile_"), &Ui::TMainForm::edFlashFile, QString()};
const PerModelText ipAddressText{QStringLiteral("IPAddress_"), &Ui::TMainForm::edtIPAddress, QStringLiteral("0.0.0.0")};
const PerModelText ftpPortText{QStringLiteral("FTPPort_"), &Ui::TMainForm::edtFTPPort, defaultFtpPort};

// Shows the selected model's text in its editor and gives it; without a model nothing changes.
std::optional<QString> loadPerModelText(TMainForm& form, const PerModelText& text)
{
    const QString key = form.ModelKey(text.keyPrefix);
    if (key.isEmpty())
        return std::nullopt;
    const QString stored = form.IniCtrlMain.ReadString(sectionDefault, key, text.missingText);
    ((*form.ui).*text.editor)->setText(stored);
    return stored;
}

void savePerModelText(TMainForm& form, const PerModelText& text)
{
    const QString key = form.ModelKey(text.keyPrefix);
    if (!key.isEmpty())
        form.WriteSetting(sectionDefault, key, ((*form.ui).*text.editor)->text());
}

} // namespace

void TMainForm::LoadModelFlashFile()
{
    const std::optional<QString> file = loadPerModelText(*this, flashFileText);
    if (file && !file->isEmpty())
        FileOpenDialog.initialFolder = FolderPart(*file);
}

void TMainForm::SaveModelFlashFile()
{
    savePerModelText(*this, flashFileText);
}

void TMainForm::LoadModelIPAddress()
{
    loadPerModelText(*this, ipAddressText);
}

void TMainForm::SaveModelIPAddress()
{
    savePerModelText(*this, ipAddressText);
}

void TMainForm::LoadModelFTPPort()
{
    loadPerModelText(*this, ftpPortText);
}

void TMainForm::SaveModelFTPPort()
{
    savePerModelText(*this, ftpPortText);
}

void TMainForm::EnsureComboValue(QComboBox* box, bool useDefault)
{
    if (!box->currentText().trimmed().isEmpty())
        return;
    if (box->count() > 0)
        box->setCurrentIndex(0);
    if (ComboValue(box).trimmed().isEmpty() && useDefault)
        SetComboValue(box, QString::number(IniCtrlMain.ReadInteger(sectionDefault, QStringLiteral("CorvaneType"), 4)));
}

void TMainForm::edtIPAddressEnter()
{
    setBaseColour(ui->edtIPAddress, focusedFieldColour);
}

void TMainForm::edtIPAddressExit()
{
    setBaseColour(ui->edtIPAddress, QApplication::palette().color(QPalette::Base));
}

void TMainForm::edtIPAddressChange()
{
    SaveModelIPAddress();
}

void TMainForm::edtFTPPortExit()
{
    bool isNumber = false;
    if (ui->edtFTPPort->text().trimmed().toInt(&isNumber) == 0 && isNumber)
        ui->edtFTPPort->setText(defaultFtpPort);
    SaveModelFTPPort();
}

namespace {

// The blank check of the security editors; runs only while the security panel is shown.
bool checkNotBlank(TMainForm& form, QLineEdit* edit, const QString& blankText)
{
    const bool rejected = !form.ui->pnlSecurity->isHidden() && edit->text().isEmpty();
    errorMarkOf(edit)->setVisible(rejected);
    if (rejected)
        form.ShowErrorBox(blankText);
    return !rejected;
}

} // namespace

bool TMainForm::edtUserNamePropertiesValidate()
{
    return checkNotBlank(*this, ui->edtUserName,
                         QStringLiteral("User Name cannot be blank.\nPlease enter a valid User Name."));
}

bool TMainForm::edtPasswordPropertiesValidate()
{
    return checkNotBlank(*this, ui->edtPassword,
                         QStringLiteral("Password cannot be blank.\nPlease enter a valid Password."));
}

int TMainForm::FtpPortValue() const
{
    bool isNumber = false;
    const int port = ui->edtFTPPort->text().trimmed().toInt(&isNumber);
    return isNumber ? port : 21;
}

int TMainForm::SelectedModelId() const
{
    bool ok = false;
    const int id = ComboValue(ui->cbCorvaneType).trimmed().toInt(&ok);
    return ok ? id : -1;
}
