#pragma once

class QGroupBox;
class QRect;
class QWidget;

// The area in which a group box paints its title, as its current style lays it out.
QRect GroupTitleArea(QGroupBox* group);

// Makes every group box under the root at least as wide as its title as the current skin paints
// it (offset, padding and bold text included), so that layouts never clip a title.
void FitGroupTitles(QWidget* root);
