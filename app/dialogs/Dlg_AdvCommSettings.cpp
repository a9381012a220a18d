#include "app/dialogs/Dlg_AdvCommSettings.h"

#include "ui_Dlg_AdvCommSettings.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace {

// The group box's radio buttons, numbered in their order on the form.
QButtonGroup* indexedButtons(QGroupBox* box)
{
    auto* group = new QButtonGroup(box);
    int index = 0;
    for (QRadioButton* button : box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        group->addButton(button, index++);
    return group;
}

void selectIndex(QButtonGroup* group, int index)
{
    if (QAbstractButton* button = group->button(index))
        button->setChecked(true);
}

void acceptOnly(QLineEdit* edit, const char* pattern)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QLatin1String(pattern)), edit));
}

} // namespace

TAdvCommSettingsForm::TAdvCommSettingsForm(QWidget* parent)
    : TDlgEditorBaseForm(parent), ui(std::make_unique<Ui::TAdvCommSettingsForm>())
{
    auto* body = new QWidget(this);
    ui->setupUi(body);
    setBody(body);
    setObjectName(QStringLiteral("AdvCommSettingsForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Advanced Serial Communications"));
    setTitleText(QStringLiteral("Advanced Serial Communications"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setClientSize(559, 307);

    dataBits = indexedButtons(ui->rgrpDataBits);
    parity = indexedButtons(ui->rgrpParity);
    stopBits = indexedButtons(ui->rgrpStopBits);
    modemType = indexedButtons(ui->rgrpModem);

    // Whole numbers, and the wait factor typed with decimals in at most three characters. The limit
    // is the validator's, not a maximum length, which would also cut a longer stored value ("12.5").
    for (QLineEdit* edit : {ui->edTimeOut, ui->edRetries, ui->edtPresendDelay, ui->edtPadBytes})
        acceptOnly(edit, "-?[0-9]{0,9}");
    acceptOnly(ui->edtWaitFactor, "[0-9]{0,3}|\\.[0-9]{0,2}|[0-9]\\.[0-9]?|[0-9]{2}\\.");

    connect(ui->cbBaudRate, &QComboBox::currentIndexChanged, this, &TAdvCommSettingsForm::OnChange);
    for (QLineEdit* edit : {ui->edTimeOut, ui->edRetries, ui->edtPresendDelay, ui->edtWaitFactor, ui->edtPadBytes})
        connect(edit, &QLineEdit::textChanged, this, &TAdvCommSettingsForm::OnChange);
    for (QButtonGroup* group : {dataBits, parity, stopBits, modemType})
        connect(group, &QButtonGroup::idClicked, this, &TAdvCommSettingsForm::OnChange);
    for (QCheckBox* box : {ui->ckbxSendCRC, ui->ckbxEraseImageBuffer, ui->ckbxPacketsTogether, ui->ckbxVerboseMode})
        connect(box, &QCheckBox::toggled, this, &TAdvCommSettingsForm::OnChange);
    connect(ui->btnDefaults, &QPushButton::clicked, this, &TAdvCommSettingsForm::btnDefaultsClick);
}

TAdvCommSettingsForm::~TAdvCommSettingsForm() = default;

void TAdvCommSettingsForm::OnChange()
{
    EnableOk();
}

void TAdvCommSettingsForm::btnDefaultsClick()
{
    setValues(SerialSettings{});
    OnChange();
}

SerialSettings TAdvCommSettingsForm::values() const
{
    SerialSettings s;
    s.BaudRate = ui->cbBaudRate->currentIndex();
    s.DataBits = dataBits->checkedId();
    s.Parity = parity->checkedId();
    s.Timeout = ui->edTimeOut->text();
    s.Retries = ui->edRetries->text();
    s.ModemType = modemType->checkedId();
    s.StopBits = stopBits->checkedId();
    s.PresendDelay = ui->edtPresendDelay->text();
    s.WaitFactor = ui->edtWaitFactor->text();
    s.PadBytes = ui->edtPadBytes->text();
    s.SendCRC = ui->ckbxSendCRC->isChecked();
    s.EraseImageBuffer = ui->ckbxEraseImageBuffer->isChecked();
    s.SendPacketsTogether = ui->ckbxPacketsTogether->isChecked();
    s.VerboseOutput = ui->ckbxVerboseMode->isChecked();
    return s;
}

void TAdvCommSettingsForm::setValues(const SerialSettings& s)
{
    ui->cbBaudRate->setCurrentIndex(s.BaudRate);
    selectIndex(dataBits, s.DataBits);
    selectIndex(parity, s.Parity);
    ui->edTimeOut->setText(s.Timeout);
    ui->edRetries->setText(s.Retries);
    selectIndex(modemType, s.ModemType);
    selectIndex(stopBits, s.StopBits);
    ui->edtPresendDelay->setText(s.PresendDelay);
    ui->edtWaitFactor->setText(s.WaitFactor);
    ui->edtPadBytes->setText(s.PadBytes);
    ui->ckbxSendCRC->setChecked(s.SendCRC);
    ui->ckbxEraseImageBuffer->setChecked(s.EraseImageBuffer);
    ui->ckbxPacketsTogether->setChecked(s.SendPacketsTogether);
    ui->ckbxVerboseMode->setChecked(s.VerboseOutput);
}
