#pragma once

#include "app/ComboValues.h"
#include "app/FrmMain.h"
#include "app/ModelPresentationTable.h"
#include "platform/ini/IniFile.h"
#include "support/QtPrinters.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

// A small instructions document for every model, each naming its own file.
inline void writeInstructionDocuments(const TestInstallation& installation)
{
    for (int id = 0; id < 15; ++id) {
        const QString name = FindModelPresentation(id)->instructionsFile;
        installation.writeFile(QStringLiteral("Documents/") + name,
                               "{\\rtf1\\ansi {\\b Steps} for " + name.toUtf8() + "\\par}");
    }
}

// Picks a model in the model box as the user does.
inline void chooseModel(TMainForm& form, int id)
{
    SetComboValue(form.ui->cbCorvaneType, QString::number(id));
    form.cbCorvaneTypeChange();
}

// One key of the installation's "Quillmark.ini" as it stands on disk; "<missing>" when absent.
inline QString storedSetting(const TestInstallation& installation, const QString& section, const QString& key)
{
    const IniFile file(installation.path(QStringLiteral("Quillmark.ini")));
    return file.ReadString(section, key, QStringLiteral("<missing>"));
}

// Types text into a line edit key by key, as the keyboard does (the editor's mask applies).
inline void typeInto(QLineEdit* edit, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
    }
}

inline void pressKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}
