#include "skins/GroupTitles.h"

#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>

QRect GroupTitleArea(QGroupBox* group)
{
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (group->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    return group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
}

void FitGroupTitles(QWidget* root)
{
    constexpr int rightGap = 8;  // as much frame after the title as the skin leaves before it
    // Inner groups first: an outer group's own minimum then already holds its inner groups.
    const QList<QGroupBox*> groups = root->findChildren<QGroupBox*>();
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        (*group)->ensurePolished();
        const int needed = GroupTitleArea(*group).right() + 1 + rightGap;
        if (needed > (*group)->minimumSizeHint().width())
            (*group)->setMinimumWidth(needed);
    }
}
