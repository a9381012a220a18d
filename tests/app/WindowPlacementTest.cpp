#include "app/WindowPlacement.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

constexpr int intMin = std::numeric_limits<int>::min();
constexpr int intMax = std::numeric_limits<int>::max();

TEST(WindowPlacementTest, StoredEdgesGiveABoundedRectangle)
{
    struct Case {
        StoredPlacement stored;
        QRect expected;
    };
    const QSize limit(16777215, 16777215);
    const Case cases[] = {
        {{40, 50, 840, 750}, QRect(40, 50, 800, 700)},
        {{intMin, intMin, intMax, intMax}, QRect(-16777215, -16777215, 16777215, 16777215)},  // no overflow
        {{intMax - 10, 20, intMax, 620}, QRect(16777215, 20, 10, 600)},  // a position that a move could overflow
        {{300, 200, 100, 50}, QRect(300, 200, 0, 0)},                                    // edges the wrong way round
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoundedPlacement(c.stored, limit), c.expected);
    }
}

TEST(WindowPlacementTest, AWindowIsFittedIntoTheAvailableArea)
{
    struct Case {
        QRect wanted;
        QRect area;
        QRect expected;
    };
    const QSize minimum(694, 581);
    const Case cases[] = {
        {QRect(0, 0, 694, 931), QRect(0, 0, 1280, 900), QRect(0, 0, 694, 900)},          // too high: reduced
        {QRect(0, 0, 694, 931), QRect(0, 0, 1920, 1200), QRect(0, 0, 694, 931)},         // fits: kept
        {QRect(900, 500, 694, 600), QRect(0, 0, 1280, 800), QRect(586, 200, 694, 600)},  // moved inside
        {QRect(0, 0, 5000, 4000), QRect(0, 30, 1280, 770), QRect(0, 30, 1280, 770)},     // below a top panel
        {QRect(-100, -100, 694, 931), QRect(1280, 0, 1920, 1080), QRect(1280, 0, 694, 931)},
        {QRect(0, 0, 694, 931), QRect(0, 0, 853, 533), QRect(0, 0, 694, 581)},           // never below the minimum
        {QRect(intMin, intMin, 16777215, 16777215), QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitIntoArea(c.wanted, c.area, minimum), c.expected) << c.wanted << " in " << c.area;
    }
}

} // namespace

namespace {

TEST(WindowPlacementTest, TheFrameIsPlacedInsideTheAreaAndAFirstStartIsCentred)
{
    struct Case {
        const char* what;
        std::optional<QRect> stored;
        QMargins frame;
        QRect area;
        QRect expected;  // the client rectangle
    };
    const QSize designed(694, 931);
    const QSize minimum(694, 581);
    const QMargins titleBar(1, 20, 1, 5);
    const Case cases[] = {
        {"first start, too high for the screen", std::nullopt, titleBar, QRect(0, 0, 1280, 800), QRect(293, 20, 694, 775)},
        {"first start, room to spare", std::nullopt, titleBar, QRect(0, 0, 1920, 1200), QRect(613, 142, 694, 931)},
        {"first start below a top panel", std::nullopt, titleBar, QRect(0, 30, 1280, 770), QRect(293, 50, 694, 745)},
        {"first start, frame not known yet", std::nullopt, QMargins(), QRect(0, 0, 1280, 800), QRect(293, 0, 694, 800)},
        {"stored at the origin", QRect(0, 0, 694, 931), titleBar, QRect(0, 0, 1280, 800), QRect(1, 20, 694, 775)},
        {"stored beyond the right edge", QRect(900, 300, 700, 600), titleBar, QRect(0, 0, 1280, 800), QRect(579, 195, 700, 600)},
        {"stored where it fits", QRect(100, 100, 700, 600), titleBar, QRect(0, 0, 1280, 800), QRect(100, 100, 700, 600)},
        {"screen below the minimum: title bar at the top", std::nullopt, titleBar, QRect(0, 0, 853, 533), QRect(80, 20, 694, 581)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlacedClientRect(c.stored, designed, c.frame, c.area, minimum), c.expected) << c.what;
    }
}

} // namespace
