#include "support/window/WidgetClicks.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QToolButton>

void ClickGroupCheckBox(QGroupBox* group)
{
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxCheckBox;
    const QRect box = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, group);
    QTest::mouseClick(group, Qt::LeftButton, Qt::NoModifier, box.center());
}

QToolButton* FolderButtonOf(QLineEdit* field)
{
    for (QToolButton* button : field->findChildren<QToolButton*>()) {
        if (button->defaultAction() && button->defaultAction()->objectName() == field->objectName() + "Button")
            return button;
    }
    return nullptr;
}
