#include "app/dialogs/Dlg_EditorBase.h"

#include "ui_Dlg_EditorBase.h"

#include <QGraphicsDropShadowEffect>

TDlgEditorBaseForm::TDlgEditorBaseForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      baseUi(std::make_unique<Ui::TDlgEditorBaseForm>())
{
    baseUi->setupUi(this);
    setObjectName(QStringLiteral("DlgEditorBaseForm"));
    auto* shadow = new QGraphicsDropShadowEffect(baseUi->lblTitleText);
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(0);
    shadow->setColor(QColor(0x8D, 0x9C, 0xBF));
    baseUi->lblTitleText->setGraphicsEffect(shadow);
    connect(baseUi->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(baseUi->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TDlgEditorBaseForm::~TDlgEditorBaseForm() = default;

void TDlgEditorBaseForm::setTitleText(const QString& text)
{
    baseUi->lblTitleText->setText(text);
}

void TDlgEditorBaseForm::EnableOk()
{
    baseUi->btnOk->setEnabled(true);
}

void TDlgEditorBaseForm::setBody(QWidget* body)
{
    baseUi->layFrame->addWidget(body);
}

void TDlgEditorBaseForm::setClientSize(int width, int height)
{
    ensurePolished();
    setFixedSize(QSize(width, height).expandedTo(minimumSizeHint()));
}

void TDlgEditorBaseForm::showEvent(QShowEvent* event)
{
    // Whatever the caller loaded into the controls, the dialog opens unchanged.
    baseUi->btnOk->setEnabled(false);
    baseUi->btnOk->setDefault(false);
    baseUi->btnCancel->setDefault(true);
    QDialog::showEvent(event);
}
