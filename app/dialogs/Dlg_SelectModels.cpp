#include "app/dialogs/Dlg_SelectModels.h"

#include "skins/GroupTitles.h"
#include "ui_Dlg_SelectModels.h"

#include <QCheckBox>

TfrmSelectModels::TfrmSelectModels(QWidget* parent)
    : TDlgEditorBaseForm(parent), ui(std::make_unique<Ui::TfrmSelectModels>())
{
    auto* body = new QWidget(this);
    ui->setupUi(body);
    setBody(body);
    setObjectName(QStringLiteral("frmSelectModels"));
    setWindowTitle(QStringLiteral("Available Models"));
    setTitleText(QStringLiteral("Available Models"));
    FitGroupTitles(body);
    setClientSize(390, 444);
    // A state set in code counts too; showing the dialog disables OK again.
    for (QCheckBox* box : body->findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, this, &TfrmSelectModels::ModelChangedClick);
}

TfrmSelectModels::~TfrmSelectModels() = default;

void TfrmSelectModels::ModelChangedClick()
{
    EnableOk();
}
