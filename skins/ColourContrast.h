#pragma once

#include <QColor>

// The contrast ratio of two colours as legibility guidelines define it: (L1 + 0.05) / (L2 + 0.05)
// of their relative luminances, from 1 (same) to 21 (black on white).
double ContrastRatio(const QColor& first, const QColor& second);

// The colour, darkened step by step until it reaches the ratio against the background.
QColor DarkenedToContrast(const QColor& colour, const QColor& background, double ratio);
