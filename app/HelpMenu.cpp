#include "app/FrmMain.h"

#include "platform/about/AboutBox.h"

#include <QCoreApplication>

void TMainForm::HelpAbout()
{
    AboutBox::AboutArguments arguments;
    arguments.executablePath = QCoreApplication::applicationFilePath();
    arguments.productName = QStringLiteral("Quillmark");
    arguments.markNotice = QStringLiteral("Quillmark is a mark of its makers. All rights reserved.");
    AboutBox::ShowAboutW(this, arguments, *Context.prompts);
}

void TMainForm::dxbrbtnExit1Click()
{
    close();
}
