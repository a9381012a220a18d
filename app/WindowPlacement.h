#pragma once

#include <QRect>
#include <QSize>

// A window rectangle as stored in [Common]: edges, any 32-bit values.
struct StoredPlacement {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The stored rectangle as it may be used: its size taken in 64 bits (so that "right - left"
// cannot overflow) and bounded to 0..limit in each direction, its position to -limit..limit.
QRect BoundedPlacement(const StoredPlacement& stored, const QSize& limit);

// A window rectangle that fits the available area: no larger than the area (but never below
// the minimum size), and moved so that as much of it as possible lies inside the area.
QRect FitIntoArea(const QRect& wanted, const QRect& area, const QSize& minimum);
