#pragma once

#include <QDialog>

class TDlgEditorBaseForm : public QDialog {
    Q_OBJECT

public:
    explicit TDlgEditorBaseForm(QWidget* parent = nullptr);
};
