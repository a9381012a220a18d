#include "app/FrmMain.h"

#include "app/ScrollToEnd.h"
#include "ui_FrmMain.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QTimer>

namespace {

// Runs a handler when a widget gains or loses the keyboard focus.
class FocusHandlers : public QObject {
public:
    FocusHandlers(QObject* parent, std::function<void()> onEnter, std::function<void()> onExit)
        : QObject(parent), enter(std::move(onEnter)), exit(std::move(onExit))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && enter)
            enter();
        else if (event->type() == QEvent::FocusOut && exit)
            exit();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> enter;
    std::function<void()> exit;
};

void addFolderButton(QLineEdit* edit, const QString& objectName, QObject* receiver, std::function<void()> onClick)
{
    QAction* button = edit->addAction(edit->style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    button->setObjectName(objectName);
    QObject::connect(button, &QAction::triggered, receiver, std::move(onClick));
}

} // namespace

void TMainForm::connectControls()
{
    SetUpModelEditors();
    connect(ui->btnBegin, &QPushButton::clicked, this, [this] {
        if (!RunInProgress())
            btnBeginClick();
    });
    connect(ui->btnVerify, &QPushButton::clicked, this, [this] {
        if (!RunInProgress())
            btnVerifyClick();
    });
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(ui->cbCorvaneType, &QComboBox::activated, this, [this] { cbCorvaneTypeChange(); });
    connect(ui->edFlashFile, &QLineEdit::textChanged, this, [this] { edFlashFileChange(); });
    addFolderButton(ui->edFlashFile, QStringLiteral("edFlashFileButton"), this, [this] { edFlashFileButtonClick(); });
    connect(ui->grpbxTabulon, &QGroupBox::toggled, this, [this] { grpbxTabulonCheckBoxClick(); });
    connect(ui->grpbxCLogic, &QGroupBox::toggled, this, [this] { grpbxCLogicCheckBoxClick(); });
    addFolderButton(ui->edtDatabaseFile, QStringLiteral("edtDatabaseFileButton"), this,
                    [this] { edtDatabaseFileButtonClick(); });
    addFolderButton(ui->edtCLogicFile, QStringLiteral("edtCLogicFileButton"), this, [this] { edtCLogicFileButtonClick(); });
    connect(ui->edtIPAddress, &QLineEdit::textChanged, this, [this] { edtIPAddressChange(); });
    FocusFilters.push_back(new FocusHandlers(this, [this] { edtIPAddressEnter(); }, [this] { edtIPAddressExit(); }));
    ui->edtIPAddress->installEventFilter(FocusFilters.back());
    FocusFilters.push_back(new FocusHandlers(this, nullptr, [this] { edtFTPPortExit(); }));
    ui->edtFTPPort->installEventFilter(FocusFilters.back());
    connect(ui->edtUserName, &QLineEdit::editingFinished, this, [this] { edtUserNamePropertiesValidate(); });
    connect(ui->edtPassword, &QLineEdit::editingFinished, this, [this] { edtPasswordPropertiesValidate(); });
    connect(ui->ProgressBar, &QProgressBar::valueChanged, this, [this](int percent) { ProgressBarChange(percent); });
    connect(ui->redStatus, &QPlainTextEdit::textChanged, this, [this] { redStatusChange(); });
    KeepScrolledToEnd(ui->redStatus);

    connect(ui->dxbrbtnExit1, &QAction::triggered, this, [this] { dxbrbtnExit1Click(); });
    connect(ui->dxbrbtnAvailableModels, &QAction::triggered, this, [this] { dxbrbtnAvailableModelsClick(); });
    connect(ui->dxbrbtnAdvancedCommunicationSettings1, &QAction::triggered, this,
            [this] { dxbrbtnAdvancedCommunicationSettings1Click(); });
    connect(ui->dxbrbtnRefreshPorts, &QAction::triggered, this, [this] { dxbrbtnRefreshPortsClick(); });
    connect(ui->dxbrbtnHelpAboutItem, &QAction::triggered, this, [this] { HelpAbout(); });

    auto* version = new QLabel(QStringLiteral(QUILLMARK_VERSION), ui->StatusLine);
    version->setObjectName(QStringLiteral("spVersion"));
    auto* clock = new QLabel(ui->StatusLine);
    clock->setObjectName(QStringLiteral("spClock"));
    ui->StatusLine->addPermanentWidget(version);
    ui->StatusLine->addPermanentWidget(clock);
    auto showTime = [clock] {
        clock->setText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    };
    showTime();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, clock, showTime);
    timer->start(1000);
}

void TMainForm::disconnectControls()
{
    // A focused editor loses its focus while the window is torn down; its handlers must not run then.
    for (QObject* filter : FocusFilters)
        delete filter;
    FocusFilters.clear();
    for (QObject* child : findChildren<QObject*>())
        child->blockSignals(true);
}
