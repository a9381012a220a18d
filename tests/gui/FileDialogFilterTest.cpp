/*
 * Checks how ApplyFileFilter sets up a QFileDialog: the descriptions it puts in the type combo
 * box, and which files each entry lets the dialog list, with no regard to letter case. The fixture
 * fills a temporary folder with empty files of mixed extensions and cases. Each test builds a
 * dialog on that folder, applies a filter taken from a model presentation or written as
 * "description|pattern", shows it, and reads back the entries the dialog's QFileSystemModel
 * enables. The last test drives DesktopUserPrompts::OpenFile with a timer that types a bare name
 * into the modal dialog.
 */
#include "app/ModelPresentationTable.h"
#include "platform/prompts/FileFilter.h"
#include "platform/prompts/UserPrompts.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A folder with firmware files of several kinds and letter cases.
class FileDialogFilterTest : public ::testing::Test {
protected:
    // The folder is checked first, so that an unusable temporary folder fails here rather than as
    // a confusing mismatch in the file lists.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The names mix cases (.BIN and .bin, .tbq and .TBQ) and include near misses such as
        // notes.txt and pump.clogic.bak, which no filter below lists.
        for (const char* name : {"C6600_2152.BIN", "c6600_2153.bin", "BootImage.bin", "site.PMAP", "C6700_2152.BIN",
                                 "saved.cdf", "notes.txt", "site.tbq", "PLANT.TBQ", "pump.CLogic", "pump.clogic.bak"}) {
            // Each file is only created and left empty; the filters look at names alone.
            QFile file(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // The file names the dialog lists (and lets the user pick) in the folder.
    static QStringList listedFiles(QFileDialog& dialog, const QString& path)
    {
        // QFileSystemModel loads a folder in the background, so its rows are read only once it has
        // nothing more to fetch and at least one row.
        auto* model = dialog.findChild<QFileSystemModel*>();
        const QModelIndex root = model->index(path);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model->canFetchMore(root) && model->rowCount(root) > 0; }, 5000));
        // A short wait after loading lets the current name filter reach every row.
        QTest::qWait(50);
        QStringList names;
        for (int row = 0; row < model->rowCount(root); ++row) {
            const QModelIndex index = model->index(row, 0, root);
            // A file that fails the name filter can stay in the model as a disabled row, so only
            // enabled rows count as listed. Folders are skipped.
            if (!model->isDir(index) && (model->flags(index) & Qt::ItemIsEnabled))
                names.append(model->fileName(index));
        }
        // The sort is case-sensitive, so "BootImage.bin" comes before "C6600_2152.BIN", then
        // "c6600_2153.bin", then "site.PMAP". This makes the result independent of the model's row
        // order.
        names.sort();
        return names;
    }

    QTemporaryDir folder;
};

TEST_F(FileDialogFilterTest, TypesListShowsTheDescriptionsAndFilesMatchRegardlessOfCase)
{
    QFileDialog dialog(nullptr, QStringLiteral("Select Flash File"), folder.path());
    ApplyFileFilter(dialog, FindModelPresentation(4)->filter);

    // The type combo box is found by its object name; the assertion fails if the dialog has no
    // such widget.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i)
        shown.append(types->itemText(i));
    // Entry 0 shows every pattern of the presentation together, and each entry after it shows a
    // single kind.
    EXPECT_EQ(shown, (QStringList{"Corvane 6600 Files (*.BIN,*.PMAP,*.CLBIN,*.WEBI,*.CRF,*.CDF)",
                                  "Corvane 6600 Flash File (*.BIN)", "Corvane 6600 Protocol Map File (*.PMAP)",
                                  "Corvane 6600 Corvane Logic File (*.CLBIN)", "Corvane 6600 Web Image File (*.WEBI)",
                                  "Corvane 6600 Configuration Restore File (*.CRF)", "Corvane 6600 Archive (*.CDF)"}));

    dialog.show();
    struct Case {
        int entry;
        QStringList files;
    };
    // C6700_2152.BIN is expected to be absent from entries 0 and 1, even though both show *.BIN,
    // so the patterns that match are narrower than the text shown.
    const Case cases[] = {
        {0, {"BootImage.bin", "C6600_2152.BIN", "c6600_2153.bin", "site.PMAP"}},
        {1, {"BootImage.bin", "C6600_2152.BIN", "c6600_2153.bin"}},
        {2, {"site.PMAP"}},
        {6, {"saved.cdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // setCurrentIndex alone does not emit activated, which QComboBox sends only on a user's
        // choice, so both activation signals are emitted here as a real pick would send them.
        types->setCurrentIndex(c.entry);
        emit types->activated(c.entry);
        emit types->textActivated(types->itemText(c.entry));
        EXPECT_EQ(listedFiles(dialog, folder.path()), c.files);
    }
}

TEST_F(FileDialogFilterTest, TheFirstEntryAppliesBeforeTheUserChoosesOne)
{
    QFileDialog dialog(nullptr, QStringLiteral("Select Flash File"), folder.path());
    // No entry is chosen here: the listing must already follow the first entry of presentation 13.
    ApplyFileFilter(dialog, FindModelPresentation(13)->filter);
    dialog.show();
    // All kinds of the 6700: none of the 6600's images.
    EXPECT_EQ(listedFiles(dialog, folder.path()), (QStringList{"BootImage.bin", "C6700_2152.BIN", "site.PMAP"}));
}

TEST_F(FileDialogFilterTest, TheSourceDialogsShowTheirFilterAsWrittenAndMatchRegardlessOfCase)
{
    struct Case {
        const char* filter;
        const char* description;
        QStringList files;
    };
    const Case cases[] = {
        {"Tabulon Database Files (*.tbq)|*.tbq", "Tabulon Database Files (*.tbq)", {"PLANT.TBQ", "site.tbq"}},
        {"Corvane Logic Files (*.clogic)|*.clogic", "Corvane Logic Files (*.clogic)", {"pump.CLogic"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // A new dialog for each case keeps the previous case's filter from lingering.
        QFileDialog dialog(nullptr, QString(), folder.path());
        ApplyFileFilter(dialog, QString::fromLatin1(c.filter));
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        // A "description|pattern" filter gives exactly one entry, shown as the part before the
        // bar.
        ASSERT_EQ(types->count(), 1);
        EXPECT_EQ(types->itemText(0), QString::fromLatin1(c.description));
        dialog.show();
        EXPECT_EQ(listedFiles(dialog, folder.path()), c.files);
    }
}

TEST_F(FileDialogFilterTest, ANameTypedWithoutExtensionGetsTheDialogsDefaultExtension)
{
    // The files the typed name should resolve to are created, so the name with its extension
    // exists when the dialog accepts it.
    for (const char* name : {"newpump.clogic", "newpump.tbq"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        OpenFileRequest request;
        QString chosen;
    };
    // Each request gives the title, the folder, a default-constructed third field, the filter and
    // the default extension. The expected result is the typed name "newpump" with that extension
    // added.
    const Case cases[] = {
        {{"Select Corvane Logic file to open", folder.path(), {}, "Corvane Logic Files (*.clogic)|*.clogic", "clogic"},
         folder.filePath("newpump.clogic")},
        {{"Select Database to open", folder.path(), {}, "Tabulon Database Files (*.tbq)|*.tbq", "tbq"},
         folder.filePath("newpump.tbq")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.title.toStdString());
        QString title;
        // OpenFile blocks in the dialog's modal loop, so this timer fires inside that loop. It
        // finds the active modal dialog, records its title, and types the name followed by Return.
        QTimer::singleShot(100, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // A failing ASSERT here leaves only the lambda; the guard timer below then closes the
            // dialog.
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            QTest::keyClicks(name, QStringLiteral("newpump"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        // A dialog that refuses the name is closed, so that the test ends.
        QObject guard;
        // The guard is the timer's context, so the timer is dropped when the guard goes out of
        // scope at the end of each pass. Without it, a stale timer could reject a later case's
        // dialog.
        QTimer::singleShot(5000, &guard, [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
                    dialog->reject();
            }
        });
        DesktopUserPrompts prompts;
        const std::optional<QString> chosen = prompts.OpenFile(nullptr, c.request);
        // Checks that the request's title reached the dialog that OpenFile showed.
        EXPECT_EQ(title, c.request.title);
        EXPECT_EQ(chosen, std::optional<QString>(c.chosen));
    }
}

} // namespace
