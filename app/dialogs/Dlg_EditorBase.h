#pragma once

#include <QDialog>

#include <memory>

class QShowEvent;
class QWidget;

namespace Ui {
class TDlgEditorBaseForm;
}

// The base of the settings dialogs: a title band, a body for the derived dialog's controls and
// an OK/Cancel bar. OK stays disabled until the user changes something; Cancel is the default.
class TDlgEditorBaseForm : public QDialog {
    Q_OBJECT

public:
    explicit TDlgEditorBaseForm(QWidget* parent = nullptr);
    ~TDlgEditorBaseForm() override;

    void setTitleText(const QString& text);
    // Enables OK: the one reaction of a derived dialog to an edit.
    void EnableOk();

    std::unique_ptr<Ui::TDlgEditorBaseForm> baseUi;

protected:
    // Puts a derived dialog's controls into the body.
    void setBody(QWidget* body);
    // A fixed client area of the designed size, or larger where the platform's fonts need it.
    void setClientSize(int width, int height);
    void showEvent(QShowEvent* event) override;
};
