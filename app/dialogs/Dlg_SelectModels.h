#pragma once

#include <QDialog>

class TfrmSelectModels : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSelectModels(QWidget* parent = nullptr);
};
