/*
 * Implements the desktop prompts with modal Qt dialogs and shapes the open-file dialog.
 * ApplyFileFilter installs the filter. fitColumns then sizes the detail columns to their contents
 * and, each time the model finishes loading a folder, widens the dialog by the width those columns
 * lack, within its screen's available area.
 */
#include "platform/prompts/UserPrompts.h"

#include "platform/prompts/FileFilter.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

namespace {

// The width the view's columns need to show their header and their rows whole.
int columnsWidth(QTreeView& view)
{
    const QHeaderView* header = view.header();
    int width = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (!header->isSectionHidden(column))
            width += std::max(header->sectionSizeHint(column),
                              static_cast<QAbstractItemView&>(view).sizeHintForColumn(column));
    }
    return width;
}

// The file list in detail view: the name takes what the other columns leave, which are as wide as
// their contents; the dialog widens, on its screen, until all of them fit.
void fitColumns(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (view == nullptr || model == nullptr)
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [&dialog, view] {
        // The needed width is the columns plus a vertical scroll bar, less what the viewport now
        // shows. For example, 900 + 15 - 800 leaves 115 pixels missing.
        const int missing = columnsWidth(*view) + view->verticalScrollBar()->sizeHint().width() -
                            view->viewport()->width();
        if (missing <= 0 || dialog.screen() == nullptr)
            return;
        const QRect area = dialog.screen()->availableGeometry();
        // The frame grows on both sides, with the odd pixel going right: 115 missing moves the
        // left edge out by 57 and the right edge by 58.
        QRect wider = dialog.frameGeometry().adjusted(-missing / 2, 0, missing - missing / 2, 0);
        wider.setWidth(std::min(wider.width(), area.width()));
        // This keeps the frame on the screen: with an area from 0 to 1919 and a width of 1000, a
        // left edge of -40 becomes 0 and one of 1000 becomes 920.
        wider.moveLeft(std::clamp(wider.left(), area.left(), area.right() + 1 - wider.width()));
        // resize takes the size without the window frame, so it adds only the change in frame
        // width.
        dialog.resize(dialog.width() + wider.width() - dialog.frameGeometry().width(), dialog.height());
        dialog.move(wider.topLeft());
    });
}

} // namespace

void DesktopUserPrompts::ErrorBox(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillmark"), text, QMessageBox::Ok, parent);
    box.exec();
}

void PrepareOpenFileDialog(QFileDialog& dialog, const OpenFileRequest& request)
{
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    ApplyFileFilter(dialog, request.filter);
    dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // This runs after ApplyFileFilter has made the dialog non-native. fitColumns does nothing when
    // it finds no tree view or file model.
    fitColumns(dialog);
}

std::optional<QString> DesktopUserPrompts::OpenFile(QWidget* parent, const OpenFileRequest& request)
{
    QFileDialog dialog(parent, request.title, request.initialFolder);
    PrepareOpenFileDialog(dialog, request);
    // A cancelled dialog, or one with no selection, gives nothing; otherwise the first selected
    // file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

int DesktopUserPrompts::ExecDialog(QDialog& dialog)
{
    return dialog.exec();
}
