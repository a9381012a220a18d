#pragma once

#include <QString>

class QWidget;
class UserPrompts;

// The program-information box.
namespace AboutBox {

// What the about call passes: the running executable's full path, the product name and the
// one-line mark notice; every other argument of the call is empty. The box shows the name,
// the version and the main window's icon; the path is not shown.
struct AboutArguments {
    QString executablePath;
    QString productName;
    QString markNotice;
};

// Shows the about box modally through the prompts.
void ShowAboutW(QWidget* parent, const AboutArguments& arguments, UserPrompts& prompts);

} // namespace AboutBox
