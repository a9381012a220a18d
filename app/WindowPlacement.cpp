#include "WindowPlacement.h"

#include <algorithm>

namespace {

int boundedLength(int from, int to, int limit)
{
    const qint64 length = static_cast<qint64>(to) - static_cast<qint64>(from);
    return static_cast<int>(std::clamp<qint64>(length, 0, limit));
}

// The start of a length inside [areaStart, areaStart + areaLength); the area's start when the
// length does not fit.
int placedInside(int start, int length, int areaStart, int areaLength)
{
    const qint64 latest = static_cast<qint64>(areaStart) + areaLength - length;
    return static_cast<int>(std::max<qint64>(areaStart, std::min<qint64>(start, latest)));
}

} // namespace

QRect BoundedPlacement(const StoredPlacement& stored, const QSize& limit)
{
    // The position is bounded too, so that moving the rectangle later cannot overflow an int.
    return QRect(std::clamp(stored.left, -limit.width(), limit.width()),
                 std::clamp(stored.top, -limit.height(), limit.height()),
                 boundedLength(stored.left, stored.right, limit.width()),
                 boundedLength(stored.top, stored.bottom, limit.height()));
}

QRect FitIntoArea(const QRect& wanted, const QRect& area, const QSize& minimum)
{
    const QSize size = wanted.size().boundedTo(area.size()).expandedTo(minimum);
    return QRect(placedInside(wanted.left(), size.width(), area.left(), area.width()),
                 placedInside(wanted.top(), size.height(), area.top(), area.height()), size.width(),
                 size.height());
}
