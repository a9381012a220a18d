#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// How long, and how often, a shown window is watched for its frame to become known.
constexpr int frameWatchIntervalMs = 50;
constexpr int frameWatchTicks = 60;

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

QScreen* screenFor(const QWidget& window, const std::optional<QRect>& stored)
{
    if (stored) {
        if (QScreen* screen = QGuiApplication::screenAt(stored->topLeft()))
            return screen;
    }
    return window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
}

void placeWithKnownFrame(QWidget& window, const std::optional<QRect>& stored, const QSize& designed,
                         const QMargins& frame)
{
    if (const QScreen* screen = screenFor(window, stored))
        window.setGeometry(PlacedClientRect(stored, designed, frame, screen->availableGeometry(), window.minimumSize()));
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

QRect PlacedClientRect(const std::optional<QRect>& stored, const QSize& designed, const QMargins& frame,
                       const QRect& area, const QSize& minimum)
{
    const QRect clientArea = area.marginsRemoved(frame);
    if (stored)
        return FitIntoArea(*stored, clientArea, minimum);
    QRect centred(QPoint(0, 0), designed.boundedTo(clientArea.size()).expandedTo(minimum));
    centred.moveCenter(clientArea.center());
    return FitIntoArea(centred, clientArea, minimum);
}

// At a fractional scale the platform rounds the margins down, and a frame placed by them would reach
// a pixel beyond the area.
QMargins WindowFrameMargins(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                     frame.bottom() - client.bottom());
    const qreal ratio = window.devicePixelRatioF();
    if (ratio != std::floor(ratio)) {
        const auto roundedUp = [](int side) { return side > 0 ? side + 1 : side; };
        margins = QMargins(roundedUp(margins.left()), roundedUp(margins.top()), roundedUp(margins.right()),
                           roundedUp(margins.bottom()));
    }
    return margins;
}

void PlaceOnScreen(QWidget& window, const std::optional<QRect>& stored, const QSize& designed, bool maximized,
                   const FrameMarginsSource& frameMargins)
{
    // Maximized only once placed for good: a later placement would end the maximized state.
    const auto maximize = [&window, maximized] {
        if (maximized)
            window.setWindowState(window.windowState() | Qt::WindowMaximized);
    };
    placeWithKnownFrame(window, stored, designed, frameMargins(window));
    if (!frameMargins(window).isNull()) {
        maximize();
        return;
    }
    auto* watch = new QTimer(&window);
    QObject::connect(watch, &QTimer::timeout, &window,
                     [&window, watch, stored, designed, frameMargins, maximize, ticks = 0]() mutable {
                         const QMargins frame = frameMargins(window);
                         if (!frame.isNull())
                             placeWithKnownFrame(window, stored, designed, frame);
                         if (!frame.isNull() || ++ticks >= frameWatchTicks) {
                             maximize();
                             watch->deleteLater();
                         }
                     });
    watch->start(frameWatchIntervalMs);
}
