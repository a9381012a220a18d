#pragma once

class QWidget;

// Makes every group box under the root at least as wide as its title as the current skin paints
// it (offset, padding and bold text included), so that layouts never clip a title.
void FitGroupTitles(QWidget* root);
