// Where the main window opens on screens of several sizes and scales, its frame included. Each screen
// is set up in a process of its own, which runs the disabled test below.

#include "app/WindowPlacement.h"
#include "support/window/ScreenProcess.h"
#include "support/window/TestInstallation.h"

#include <QCoreApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char* const storedPlacementVariable = "QUILLMARK_TEST_STORED_PLACEMENT";

TEST(ScreenPlacementTest, TheWindowOpensWithItsFrameOnScreenAtEachSizeAndScale)
{
    struct Case {
        const char* what;
        QSize pixels;
        QByteArray scale;
        QByteArray stored;
    };
    const Case cases[] = {
        {"first start, 1280 x 800", QSize(1280, 800), "1", ""},
        {"first start, 1920 x 1080 at scale 1.5", QSize(1920, 1080), "1.5", ""},
        {"first start, 1280 x 800 at scale 1.5 (below the minimum size)", QSize(1280, 800), "1.5", ""},
        {"stored from a larger screen, 1280 x 800", QSize(1280, 800), "1", "Left=0\nTop=0\nRight=1920\nBottom=1200"},
        {"stored at the origin, 1920 x 1080 at scale 1.5", QSize(1920, 1080), "1.5", "Left=0\nTop=0\nRight=694\nBottom=931"},
        {"stored beyond the right edge, 1280 x 800", QSize(1280, 800), "1", "Left=1000\nTop=300\nRight=1700\nBottom=900"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenRun run = RunTestOnScreen("WindowOnItsScreen.DISABLED_OpensWithItsFrameOnScreen", c.pixels, c.scale,
                                              {{storedPlacementVariable, c.stored}});
        EXPECT_TRUE(run.passed()) << run.output.toStdString();
    }
}

// Run by the test above, on the screen it set up.
TEST(WindowOnItsScreen, DISABLED_OpensWithItsFrameOnScreen)
{
    TestInstallation installation;
    installation.installDocuments();
    const QByteArray stored = qgetenv(storedPlacementVariable);
    if (!stored.isEmpty())
        installation.writeFile("Quillmark.ini", "[Common]\nSaved=1\nMaximized=0\n" + stored + "\n");
    auto form = StartForm(installation);
    form->show();
    QCoreApplication::processEvents();

    const QRect area = form->screen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    std::printf("area %d,%d %dx%d, frame %d,%d %dx%d, client %dx%d\n", area.x(), area.y(), area.width(), area.height(),
                frame.x(), frame.y(), frame.width(), frame.height(), form->width(), form->height());
    EXPECT_GE(form->width(), form->minimumWidth());
    EXPECT_GE(form->height(), form->minimumHeight());
    const QSize framing = frame.size() - form->size();
    if (area.height() < form->minimumHeight() + framing.height()) {
        // No placement fits: the title bar stays on screen, where the window can be taken.
        EXPECT_TRUE(area.contains(frame.topLeft()) && area.contains(frame.topRight())) << frame << " in " << area;
        EXPECT_LE(frame.top(), area.top() + 1) << frame << " in " << area;
        return;
    }
    EXPECT_TRUE(area.contains(frame)) << frame << " in " << area;
    if (stored.isEmpty()) {
        // A first start centres the window.
        EXPECT_LE(std::abs((frame.left() - area.left()) - (area.right() - frame.right())), 1) << frame << " in " << area;
        EXPECT_LE(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())), 1) << frame << " in " << area;
    }
}

// A window manager tells the frame only once the window is shown and framed.
TEST(ScreenPlacementTest, APlacementMadeBeforeTheFrameWasKnownIsMadeAgainWithIt)
{
    QWidget window;
    window.setMinimumSize(694, 581);
    window.show();
    const QRect area = window.screen()->availableGeometry();
    const QMargins titleBar(1, 20, 1, 5);
    bool framed = false;
    PlaceOnScreen(window, std::nullopt, QSize(694, 931), false,
                  [&framed, titleBar](const QWidget&) { return framed ? titleBar : QMargins(); });
    QTest::qWait(150);
    EXPECT_LT(window.geometry().top(), area.top() + titleBar.top()) << "placed as if the window had no frame";

    framed = true;
    const QRect expected = PlacedClientRect(std::nullopt, QSize(694, 931), titleBar, area, QSize(694, 581));
    EXPECT_TRUE(area.contains(expected.marginsAdded(titleBar)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == expected; }, 2000))
        << window.geometry() << ", wanted " << expected;
}

} // namespace
