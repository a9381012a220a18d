#pragma once

#include "app/SerialSettings.h"
#include "app/dialogs/Dlg_EditorBase.h"

#include <memory>

class QButtonGroup;

namespace Ui {
class TAdvCommSettingsForm;
}

// "Advanced Serial Communications": the serial settings of the legacy flow computers.
class TAdvCommSettingsForm : public TDlgEditorBaseForm {
    Q_OBJECT

public:
    explicit TAdvCommSettingsForm(QWidget* parent = nullptr);
    ~TAdvCommSettingsForm() override;

    // Shared by every control whose change counts as an edit.
    void OnChange();
    // "Set to Defaults": the default of every control; stores nothing.
    void btnDefaultsClick();

    SerialSettings values() const;
    void setValues(const SerialSettings& settings);

    std::unique_ptr<Ui::TAdvCommSettingsForm> ui;

private:
    // The radio groups by item index.
    QButtonGroup* dataBits = nullptr;
    QButtonGroup* parity = nullptr;
    QButtonGroup* stopBits = nullptr;
    QButtonGroup* modemType = nullptr;
};
