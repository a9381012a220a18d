#include "platform/about/AboutBox.h"

#include "platform/prompts/UserPrompts.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace AboutBox {

void ShowAboutW(QWidget* parent, const AboutArguments& arguments, UserPrompts& prompts)
{
    QDialog box(parent);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(QStringLiteral("About ") + arguments.productName);

    auto* icon = new QLabel(&box);
    icon->setObjectName(QStringLiteral("lblIcon"));
    if (parent)
        icon->setPixmap(parent->windowIcon().pixmap(48, 48));
    auto* name = new QLabel(QStringLiteral("<h2>%1</h2>").arg(arguments.productName.toHtmlEscaped()), &box);
    name->setObjectName(QStringLiteral("lblProductName"));
    auto* version = new QLabel(QStringLiteral("Version ") + QStringLiteral(QUILLMARK_VERSION), &box);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto* notice = new QLabel(arguments.markNotice, &box);
    notice->setObjectName(QStringLiteral("lblMarkNotice"));

    // The same OK button as the settings dialogs.
    auto* ok = new QPushButton(QStringLiteral("&OK"), &box);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    ok->setStyleSheet(QStringLiteral("QPushButton#btnOk { background-color: #EEEEEE; }"));
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

    auto* layout = new QGridLayout(&box);
    layout->setHorizontalSpacing(16);
    layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(name, 0, 1);
    layout->addWidget(version, 1, 1);
    layout->addWidget(notice, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons, 3, 0, 1, 2);
    prompts.ExecDialog(box);
}

} // namespace AboutBox
