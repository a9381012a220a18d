#include "skins/GroupTitles.h"

#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>

namespace {

int titleRight(QGroupBox* group)
{
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (group->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    return group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group).right();
}

} // namespace

void FitGroupTitles(QWidget* root)
{
    constexpr int rightGap = 8;  // as much frame after the title as the skin leaves before it
    for (QGroupBox* group : root->findChildren<QGroupBox*>()) {
        group->ensurePolished();
        group->setMinimumWidth(0);
        group->setMinimumWidth(std::max(group->minimumSizeHint().width(), titleRight(group) + 1 + rightGap));
    }
}
