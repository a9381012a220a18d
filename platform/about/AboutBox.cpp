#include "platform/about/AboutBox.h"

#include "platform/prompts/UserPrompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace AboutBox {

void ShowAboutW(QWidget* parent, const AboutArguments& arguments, UserPrompts& prompts)
{
    QDialog box(parent);
    QDialog* dialog = &box;
    dialog->setObjectName(QStringLiteral("AboutBox"));
    dialog->setWindowTitle(QStringLiteral("About ") + arguments.productName);

    auto* layout = new QVBoxLayout(dialog);
    auto* name = new QLabel(QStringLiteral("<h2>%1</h2>").arg(arguments.productName.toHtmlEscaped()), dialog);
    name->setObjectName(QStringLiteral("lblProductName"));
    auto* version = new QLabel(QStringLiteral("Version ") + QStringLiteral(QUILLMARK_VERSION), dialog);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto* notice = new QLabel(arguments.markNotice, dialog);
    notice->setObjectName(QStringLiteral("lblMarkNotice"));
    auto* path = new QLabel(arguments.executablePath, dialog);
    path->setObjectName(QStringLiteral("lblExecutablePath"));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);

    for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(version), static_cast<QWidget*>(notice),
                       static_cast<QWidget*>(path), static_cast<QWidget*>(buttons)})
        layout->addWidget(w);
    prompts.ExecDialog(box);
}

void FdxInitializeGDIPlus() {}
void FdxFinalizeGDIPlus() {}

} // namespace AboutBox
