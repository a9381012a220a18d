#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QWidget;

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

// The client rectangle of a window whose frame (title bar and borders) has the given margins, so
// that the whole frame lies in the available area: the stored rectangle kept where it fits, or, at
// a first start, the designed size centred in the area.
QRect PlacedClientRect(const std::optional<QRect>& stored, const QSize& designed, const QMargins& frame,
                       const QRect& area, const QSize& minimum);

// The margins of a window's frame as the platform tells them, in whole logical pixels (rounded up).
QMargins WindowFrameMargins(const QWidget& window);
using FrameMarginsSource = std::function<QMargins(const QWidget&)>;

// Places a top-level window by PlacedClientRect on the screen under the stored rectangle (else its
// own). A window manager tells the frame's size only once it has framed the shown window; until then
// the frame counts as nothing, and the placement is made again as soon as the frame is known (within
// the first seconds). A window to be maximized is maximized once its placement is final.
void PlaceOnScreen(QWidget& window, const std::optional<QRect>& stored, const QSize& designed, bool maximized,
                   const FrameMarginsSource& frameMargins = WindowFrameMargins);
