#pragma once

#include <QDialog>

class TAdvCommSettingsForm : public QDialog {
    Q_OBJECT

public:
    explicit TAdvCommSettingsForm(QWidget* parent = nullptr);
};
