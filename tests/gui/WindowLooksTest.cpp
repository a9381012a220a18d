/*
 * Checks on screen how the main form and its dialogs look: group titles are not clipped, labels
 * stay next to their fields, the log stays scrolled to its end, and text, titles and scroll
 * handles have enough contrast. Each test gets a fresh installation with instruction documents, a
 * firmware file and an ini file, then shows the started form and processes events before it runs.
 * Pixel checks grab widgets into images and rate colours with ContrastRatio. Skin tests loop over
 * ProductSkinNames and reapply one fixed skin at the end.
 */
#include "skins/ColourContrast.h"
#include "skins/GroupTitles.h"
#include "skins/OrvexSkins.h"
#include "PresentationSupport.h"
#include "support/window/RecordingForm.h"
#include "support/window/TestInstallation.h"
#include "app/dialogs/Dlg_SelectModels.h"
#include "ui_FrmMain.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

namespace {


// Every shown group box of the widget paints its whole title inside its own area.
void expectNoClippedTitle(QWidget* root)
{
    // findChildren searches recursively, so group boxes nested inside other containers are checked
    // too.
    for (QGroupBox* group : root->findChildren<QGroupBox*>()) {
        // isVisibleTo(root) skips groups hidden within root; a title that is empty after trimming
        // paints nothing that could be clipped.
        if (!group->isVisibleTo(root) || group->title().trimmed().isEmpty())
            continue;
        const QRect title = GroupTitleArea(group);
        // The advance of the trimmed title in the group's own font is the least width the title
        // area must have to hold the whole text.
        const int textWidth = QFontMetrics(group->font()).horizontalAdvance(group->title().trimmed());
        // Seen through every parent: nothing of the group's title is cut off.
        EXPECT_TRUE(title.left() >= 0 && title.right() < group->visibleRegion().boundingRect().right() + 1)
            << group->objectName().toStdString() << " " << title << " in " << group->visibleRegion().boundingRect();
        EXPECT_GE(title.width(), textWidth) << group->objectName().toStdString();
    }
}

// The contrast between the darkest and the lightest pixel of the area.
double contrastWithin(const QImage& image, const QRect& area)
{
    // Both start at the opposite extreme so the first pixel replaces each; if the area lies wholly
    // outside the image the loops never run and the white-against-black ratio is returned.
    QColor darkest = Qt::white;
    QColor lightest = Qt::black;
    // The bounds are clamped to the image, so an area reaching past its edges reads only pixels
    // that exist.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Pixels are ranked by HSL lightness; ContrastRatio then rates only the two colours
            // chosen this way.
            if (pixel.lightnessF() < darkest.lightnessF())
                darkest = pixel;
            if (pixel.lightnessF() > lightest.lightnessF())
                lightest = pixel;
        }
    }
    return ContrastRatio(darkest, lightest);
}

class WindowLooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterSkinPainters();
        writeInstructionDocuments(installation);
        installation.writeFile("fw/C6600_2152.BIN", "image");
        // The ini selects a device type and a flash file path pointing at the firmware written
        // just above, and saves a window rectangle of left 0, top 0, right 720, bottom 780.
        installation.writeFile("Quillmark.ini",
                               "[Default]\nCorvaneType=4\nFlashFile_6600=" + installation.path("fw/C6600_2152.BIN").toUtf8() +
                                   "\n[Common]\nSaved=1\nLeft=0\nTop=0\nRight=720\nBottom=780\n");
        form = StartForm<RecordingForm>(installation);
        form->show();
        // Processing events lets the show and the first layout finish before any test measures
        // widgets.
        QCoreApplication::processEvents();
    }

    // Declared before form, so the form is destroyed first while the installation's files still
    // exist.
    TestInstallation installation;
    std::unique_ptr<RecordingForm> form;
};

TEST_F(WindowLooksTest, NoGroupTitleIsClippedInEitherSkinForAnyNetworkModel)
{
    for (const QString& skin : ProductSkinNames()) {
        ApplySkin(skin);
        // Every listed model id is tried at the form's minimum size, the tightest layout, under
        // each skin.
        for (int id : {4, 10, 13, 14}) {
            SCOPED_TRACE(skin.toStdString() + " model " + std::to_string(id));
            chooseModel(*form, id);
            form->resize(form->minimumSize());
            QCoreApplication::processEvents();
            expectNoClippedTitle(form.get());
        }
    }
    // Reapplying one fixed skin keeps the skin of the last loop pass from leaking into later
    // tests.
    ApplySkin("PellardPro");
}

TEST_F(WindowLooksTest, AvailableModelsGroupTitlesAreWhole)
{
    for (const QString& skin : ProductSkinNames()) {
        SCOPED_TRACE(skin.toStdString());
        ApplySkin(skin);
        // The dialog is built after ApplySkin so it is made under that skin, and it is destroyed
        // at the end of each pass.
        TfrmSelectModels dialog(form.get());
        dialog.show();
        QCoreApplication::processEvents();
        expectNoClippedTitle(&dialog);
    }
    ApplySkin("PellardPro");
}

TEST_F(WindowLooksTest, TheResultsLogKeepsItsLastLineInViewAfterAResize)
{
    // After 200 lines the log must sit at its end; the ASSERT stops the test otherwise.
    for (int line = 0; line < 200; ++line)
        form->AddLog(QStringLiteral("line %1").arg(line));
    QScrollBar* bar = form->ui->redStatus->verticalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum());
    // All three heights are computed once from the starting height: 150 smaller, 100 taller, then
    // the minimum; after each resize the bar must still be at its maximum.
    for (int height : {form->height() - 150, form->height() + 100, form->minimumHeight()}) {
        form->resize(form->width(), height);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), bar->maximum()) << height;
    }
    // Scrolled up by the user, it stays where it was put.
    bar->setValue(10);
    // A value the user set is kept through a resize of 60 more pixels rather than snapped back to
    // the end.
    form->resize(form->width(), form->height() + 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 10);
}

TEST_F(WindowLooksTest, AWideWindowKeepsLabelsNextToTheirFields)
{
    // A 1260-pixel width stretches the layout, so any slack would show between labels and fields.
    form->resize(1260, form->height());
    QCoreApplication::processEvents();
    const std::pair<QWidget*, QWidget*> pairs[] = {
        {form->ui->lbCorvaneType, form->ui->cbCorvaneType}, {form->ui->lbCommPort, form->ui->edtIPAddress},
        {form->ui->lblUserName, form->ui->edtUserName},     {form->ui->lblPassword, form->ui->edtPassword},
        {form->ui->lblFTPPort, form->ui->edtFTPPort},
    };
    for (const auto& [label, field] : pairs) {
        // The horizontal distance from the label's right edge to the field's left edge, both
        // mapped into form coordinates.
        const int gap = field->mapTo(form.get(), QPoint(0, 0)).x() -
                        (label->mapTo(form.get(), QPoint(0, 0)).x() + label->width());
        // The label's width not taken by its text; the cast requires the first member of every
        // pair to be a QLabel.
        const int textGap = label->width() - QFontMetrics(label->font()).horizontalAdvance(static_cast<QLabel*>(label)->text());
        // Together they measure from the end of a left-aligned text to the field: a gap of 6 and 4
        // spare pixels give 10, within the 12 allowed.
        EXPECT_LE(gap + textGap, 12) << label->objectName().toStdString();
    }
}

TEST_F(WindowLooksTest, ToolGroupsLookDisabledWithTheirNotesInside)
{
    // No protocol-map tool or logic IDE is installed here: both groups are disabled.
    ASSERT_FALSE(form->ui->grpbxTabulon->isEnabled());
    // Each disabled group must show its warning label, and the label's rectangle must lie wholly
    // within the group's, both mapped to form coordinates.
    for (auto [group, note] : {std::pair{form->ui->grpbxTabulon, form->ui->lblTabulonWarning},
                               std::pair{form->ui->grpbxCLogic, form->ui->lblCLogicWarning}}) {
        SCOPED_TRACE(group->objectName().toStdString());
        ASSERT_TRUE(note->isVisible());
        const QRect groupArea(group->mapTo(form.get(), QPoint(0, 0)), group->size());
        EXPECT_TRUE(groupArea.contains(QRect(note->mapTo(form.get(), QPoint(0, 0)), note->size())));
    }
    // The title of a disabled group is painted lighter than that of an enabled one.
    QGroupBox* group = form->ui->grpbxTabulon;
    const QRect title = GroupTitleArea(group);
    // The group is grabbed disabled and then enabled, and disabled again afterwards so the form is
    // left as it was.
    const QImage disabledLook = group->grab().toImage();
    group->setEnabled(true);
    const QImage enabledLook = group->grab().toImage();
    group->setEnabled(false);
    // Only the title area is compared: a disabled contrast of 2.0 against an enabled 4.0 passes,
    // since 2.0 is under 0.6 × 4.0 = 2.4.
    EXPECT_LT(contrastWithin(disabledLook, title), 0.6 * contrastWithin(enabledLook, title));
}

TEST_F(WindowLooksTest, TheReminderTextIsLegible)
{
    for (int id : {4, 1, 9}) {
        SCOPED_TRACE(id);
        chooseModel(*form, id);
        QCoreApplication::processEvents();
        const QImage memo = form->ui->redReminder->grab().toImage();
        // Two pixels are trimmed from each edge so the frame does not count; 4.5 is the WCAG AA
        // minimum for normal text.
        EXPECT_GE(contrastWithin(memo, memo.rect().adjusted(2, 2, -2, -2)), 4.5);
    }
}

TEST_F(WindowLooksTest, ScrollHandlesStandOutFromTheirTracks)
{
    QScrollBar* bar = form->ui->edtSteps->verticalScrollBar();
    // 200 lines are taller than the editor, so its vertical bar appears, which the ASSERT
    // requires.
    form->ui->edtSteps->setPlainText(QString("line\n").repeated(200));
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar->isVisible());
    // The option is filled from the bar's own state so the style computes the same handle and
    // track rectangles it paints.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.subControls = QStyle::SC_All;
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    // The add-page area is the part of the track after the handle; its centre pixel stands for the
    // track colour.
    const QRect track = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddPage, bar);
    const QImage image = bar->grab().toImage();
    // The centre pixels of handle and track must differ by a ratio of at least 3.0.
    EXPECT_GE(ContrastRatio(image.pixelColor(handle.center()), image.pixelColor(track.center())), 3.0);
}

TEST_F(WindowLooksTest, ThePasswordShowsAStarForEachCharacter)
{
    form->ui->edtPassword->setText("secret");
    // displayText is what the echo mode renders: six characters must give six stars.
    EXPECT_EQ(form->ui->edtPassword->displayText(), "******");
}

TEST_F(WindowLooksTest, WaitIsNeverClickableDuringARun)
{
    chooseModel(*form, 4);
    form->ui->edtIPAddress->setText("127.0.0.1");
    QString caption;
    bool clickable = true;
    // body runs as the run's work inside btnBeginClick; it records the Begin button's caption and
    // state while the form is busy.
    form->body = [&] {
        // The upload's own verification shows the device's information while the run goes on.
        form->SetBusy(true);
        form->UserVerify = false;
        // Called mid-run with UserVerify false; the checks below require that it leaves Begin
        // captioned WAIT and disabled.
        showSystemInformation({"Model: C6600"}, form->ui->edtIPAddress->text(), form->UserVerify, *form);
        caption = form->ui->btnBegin->text();
        clickable = form->ui->btnBegin->isEnabled();
        form->SetBusy(false);
    };
    // With the model chosen above, ran must hold exactly one entry, network.
    form->btnBeginClick();
    ASSERT_EQ(form->ran, QStringList{"network"});
    EXPECT_EQ(caption, "WAIT");
    EXPECT_FALSE(clickable);
    // After SetBusy(false) inside body, Begin must be enabled again.
    EXPECT_TRUE(form->ui->btnBegin->isEnabled());  // idle again
}

TEST_F(WindowLooksTest, ANewRunHidesTheCompletionStepsOfTheLastOne)
{
    installation.writeFile("fw/C5600_EFM_2_1_a.HEX", "hex");
    chooseModel(*form, 1);
    form->ui->edFlashFile->setText(installation.path("fw/C5600_EFM_2_1_a.HEX"));
    // Showing the completion steps first moves the reminder panel off the first slot of the
    // instructions layout, as the ASSERT requires.
    form->ShowCompletionSteps();
    ASSERT_NE(form->ui->layInstructions->indexOf(form->ui->pnlReminder), 0);
    QString reminderSeen;
    int placeSeen = -1;
    // The reminder text and the panel's layout index are captured while the run works, not after
    // it.
    form->body = [&] {
        reminderSeen = form->ui->redReminder->toPlainText();
        placeSeen = form->ui->layInstructions->indexOf(form->ui->pnlReminder);
    };
    form->btnBeginClick();
    ASSERT_EQ(form->ran, QStringList{"adapter"});
    // By then the run must have put the panel back at index 0 and filled it with the adapter
    // reminder lines.
    EXPECT_EQ(placeSeen, 0);
    EXPECT_EQ(reminderSeen, ReminderLines(ReminderKind::Adapter).join('\n'));
}

TEST_F(WindowLooksTest, TheAboutBoxShowsNameVersionAndIconWithTheDialogsButton)
{
    form->CreateDialogs();
    QStringList texts;
    bool hasIcon = false;
    QString buttonText;
    QColor buttonColour;
    // The scripted prompt stands in for the modal run: it shows the dialog, collects every label's
    // text and whether any label has a pixmap, samples the OK button 3 pixels from its left at
    // mid-height, and returns Accepted.
    installation.prompts->dialogScripts.push_back([&](QDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            texts.append(label->text());
            hasIcon = hasIcon || !label->pixmap().isNull();
        }
        auto* ok = dialog.findChild<QPushButton*>("btnOk");
        if (ok) {
            buttonText = ok->text();
            buttonColour = ok->grab().toImage().pixelColor(3, ok->height() / 2);
        }
        return int(QDialog::Accepted);
    });
    form->ui->dxbrbtnHelpAboutItem->trigger();
    // Exactly one dialog, AboutBox, must have been shown.
    ASSERT_EQ(installation.prompts->dialogsShown, QStringList{"AboutBox"});
    const QString all = texts.join('\n');
    EXPECT_TRUE(all.contains("Quillmark"));
    EXPECT_TRUE(all.contains(QStringLiteral(QUILLMARK_VERSION)));
    // The application's own file path must appear in no label.
    EXPECT_FALSE(all.contains(QCoreApplication::applicationFilePath()));
    EXPECT_TRUE(hasIcon);

    // The button looks as the settings dialogs' buttons do.
    TfrmSelectModels models(form.get());
    models.show();
    QCoreApplication::processEvents();
    // A settings dialog's Cancel button, sampled at the same point, gives the colour the About
    // box's OK must match exactly.
    auto* cancel = models.findChild<QPushButton*>("btnCancel");
    ASSERT_NE(cancel, nullptr);
    // The ampersand marks the button's mnemonic.
    EXPECT_EQ(buttonText, "&OK");
    EXPECT_EQ(buttonColour, cancel->grab().toImage().pixelColor(3, cancel->height() / 2));
}

} // namespace
