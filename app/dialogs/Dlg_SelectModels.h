#pragma once

#include "app/dialogs/Dlg_EditorBase.h"

#include <memory>

namespace Ui {
class TfrmSelectModels;
}

// "Available Models": one check box per model of the model table, grouped by kind of instrument.
class TfrmSelectModels : public TDlgEditorBaseForm {
    Q_OBJECT

public:
    explicit TfrmSelectModels(QWidget* parent = nullptr);
    ~TfrmSelectModels() override;

    // Shared by every model check box: any change counts as an edit.
    void ModelChangedClick();

    std::unique_ptr<Ui::TfrmSelectModels> ui;
};
