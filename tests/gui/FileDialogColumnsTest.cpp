// The firmware file dialog shows its columns whole (name, size, type, date), at scale 1 and 1.5.
// The scaled screen is set up in a process of its own, which runs the disabled test below.

#include "app/ModelPresentationTable.h"
#include "platform/prompts/UserPrompts.h"
#include "support/window/ScreenProcess.h"

#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Opens the dialog as the window does for the model 6600 on a folder of firmware files, and checks
// that every column, header and rows, shows whole without scrolling sideways.
void expectColumnsWhole()
{
    QTemporaryDir folder;
    const struct {
        const char* name;
        int size;
    } files[] = {{"C6600_2152.BIN", 199680}, {"C6600_Config_Upload_2152.crf", 1234}, {"BootImage.bin", 2000000}};
    for (const auto& f : files) {
        QFile file(folder.filePath(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(f.size, '\x5a'));
    }
    OpenFileRequest request;
    request.title = "Select Flash File";
    request.initialFolder = folder.path();
    request.filter = FindModelPresentation(4)->filter;
    request.defaultExtension = "BIN";
    QFileDialog dialog(nullptr, request.title, request.initialFolder);
    PrepareOpenFileDialog(dialog, request);
    dialog.show();

    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QTreeView*>("treeView");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(view, nullptr);
    const QModelIndex root = model->index(folder.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) == 3 && !model->canFetchMore(root); }, 5000));
    QTest::qWait(100);

    const QHeaderView* header = view->header();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int needed = std::max(header->sectionSizeHint(column),
                                    static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column));
        EXPECT_GE(header->sectionSize(column), needed) << "column " << column;
    }
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    const QRect area = dialog.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(dialog.frameGeometry()));
}

TEST(FileDialogColumnsTest, TheColumnsShowWholeAtScaleOne)
{
    expectColumnsWhole();
}

TEST(FileDialogColumnsTest, TheColumnsShowWholeAtScaleOneAndAHalf)
{
    const ScreenRun run =
        RunTestOnScreen("FileDialogOnItsScreen.DISABLED_ShowsItsColumnsWhole", QSize(1920, 1080), "1.5");
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
}

// Run by the test above, on the screen it set up.
TEST(FileDialogOnItsScreen, DISABLED_ShowsItsColumnsWhole)
{
    expectColumnsWhole();
}

} // namespace
