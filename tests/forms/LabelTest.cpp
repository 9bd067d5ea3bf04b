/*
 * Checks that a label takes its size from the text it draws, how ampersands in a caption are drawn
 * and measured, and that repainting it touches nothing else. Expected text widths come from
 * advance(), which measures with the label's current font, so they do not depend on which fonts
 * are installed. Where a width cannot tell, the tests grab the label as an image and compare it
 * with a second label or with the background colour.
 */
#include "FormsTestSupport.h"

#include "forms/Bevel.h"
#include "forms/Graphics.h"
#include "forms/Label.h"
#include "runtime/Cp1252.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QTest>
#include <QWidget>

#include <map>
#include <memory>

namespace {

class LabelTest : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        parent_ = std::make_unique<QWidget>();
        parent_->resize(400, 60);
        label_ = new TLabel(parent_.get());
        label_->setFont(MakeFont("MS Sans Serif", -11));
        label_->SetLeft(83);
    }

    // The width of a text drawn as the platform draws it: no kerning.
    int advance(const QString& text) const {
        QFont font = label_->font();
        // The settings are changed on a copy, so measuring leaves the label's own font as it was.
        font.setKerning(false);
        font.setStyleStrategy(QFont::PreferNoShaping);
        return QFontMetrics(font).horizontalAdvance(text);
    }

    std::unique_ptr<QWidget> parent_;
    // A child of parent_, which deletes it.
    TLabel* label_ = nullptr;
};

TEST_F(LabelTest, WidthFollowsTheCaptionAndLeftStays) {
    // Centred on purpose: the label must still grow and shrink at its right edge, leaving Left at
    // 83.
    label_->SetAlignment(taCenter);
    label_->SetCaption("Slette gammel tabell?");
    EXPECT_EQ(label_->Width(), advance("Slette gammel tabell?"));
    EXPECT_EQ(label_->Height(), QFontMetrics(label_->font()).height());

    // Every byte of the code page, the undefined ones included.
    std::string all;
    // Starts at the blank, which gives 223 characters without the ampersand. That one is left out
    // because the label would not draw it, and advance() of the whole text would then be too wide.
    // The counter is an int, as an unsigned char could never reach 256.
    for (int byte = 32; byte < 256; ++byte)
        if (byte != '&')
            all += static_cast<char>(byte);
    label_->SetCaption(all);
    EXPECT_EQ(label_->Width(), advance(Cp1252ToQString(all)));
    const int wide = label_->Width();

    label_->SetCaption("Ja");
    EXPECT_EQ(label_->Width(), advance("Ja"));
    EXPECT_LT(label_->Width(), wide);
    EXPECT_EQ(label_->Left(), 83);

    label_->SetCaption("");
    // An empty caption is measured as one blank, so the label keeps a width.
    EXPECT_EQ(label_->Width(), advance(" "));
    EXPECT_GT(label_->Width(), 0);
}

TEST_F(LabelTest, WidthFollowsAFontChange) {
    label_->SetCaption("Msg");
    const int small = label_->Width();
    // The caption is not set again, so the new width can come only from the font change.
    label_->setFont(MakeFont("Arial", -16));
    EXPECT_EQ(label_->Width(), advance("Msg"));
    EXPECT_GT(label_->Width(), small);
}

TEST_F(LabelTest, AutoSizeOffKeepsTheBounds) {
    label_->SetAutoSize(false);
    // The single x set next is far narrower than 150, so a label still sizing itself would shrink.
    label_->SetWidth(150);
    label_->SetCaption("x");
    EXPECT_EQ(label_->Width(), 150);
}

// A caption as it is set, and the text that is left to draw once the ampersand rule has been
// applied.
struct AccelCase {
    const char* caption;
    const char* drawn;
};

// The label and advance() come from LabelTest. SetUp runs for each case, so every caption starts
// on a new label.
class AccelCharTest : public LabelTest, public ::testing::WithParamInterface<AccelCase> {};

TEST_P(AccelCharTest, WidthIsThatOfTheDrawnText) {
    label_->SetCaption(GetParam().caption);
    EXPECT_EQ(TLabel::DrawnText(QString::fromLatin1(GetParam().caption)),
              QString::fromLatin1(GetParam().drawn));
    const QString drawn = QString::fromLatin1(GetParam().drawn);
    // Nothing drawn is measured as one blank.
    EXPECT_EQ(label_->Width(), advance(drawn.isEmpty() ? QStringLiteral(" ") : drawn));
}

// An ampersand is dropped and marks the character after it, and a doubled one stands for itself.
// In "&&&x" the first two give "&" and the third marks the x, leaving "&x". In "Salg & service" it
// is the blank that gets marked, so two blanks remain.
INSTANTIATE_TEST_SUITE_P(Captions, AccelCharTest,
                         ::testing::Values(AccelCase{"&Ja", "Ja"}, AccelCase{"A&&B", "A&B"},
                                           AccelCase{"&&&x", "&x"}, AccelCase{"end&", "end"},
                                           AccelCase{"Salg & service", "Salg  service"},
                                           AccelCase{"&", ""},
                                           // Markup is text like any other.
                                           AccelCase{"<b>12</b>", "<b>12</b>"},
                                           AccelCase{"<u>&Ja</u>", "<u>Ja</u>"}));

TEST_F(LabelTest, AccelCharIsNotDrawnAndTheNextLetterIsUnderlined) {
    // Drawn with the platform's rule, "&Ja" must paint the same glyphs as "Ja" plus an underline
    // below the J, and nothing where an ampersand would be.
    TLabel plain(parent_.get());
    // This label is a local with a parent. It is destroyed at the end of the test, while parent_
    // still lives, and so is off the parent's list of children before that one is deleted.
    plain.setFont(label_->font());
    plain.SetCaption("Ja");
    label_->SetCaption("&Ja");
    // An ASSERT, because the loop below uses the size of one image to read pixels from both.
    ASSERT_EQ(label_->Width(), plain.Width());

    const QImage withAccel = label_->grab().toImage();
    const QImage without = plain.grab().toImage();
    int differing = 0;
    for (int y = 0; y < withAccel.height(); ++y)
        for (int x = 0; x < withAccel.width(); ++x)
            if (withAccel.pixel(x, y) != without.pixel(x, y))
                ++differing;
    EXPECT_GT(differing, 0) << "no underline";
    // An ampersand drawn in front of the J would move the first column with ink.
    EXPECT_EQ(InkColumns(label_).first, InkColumns(&plain).first);

    label_->SetShowAccelChar(false);
    // With the rule off the ampersand is plain text and counts towards the width.
    EXPECT_EQ(label_->Width(), advance("&Ja"));
}

TEST_F(LabelTest, DoubleAmpersandDrawsOneAmpersand) {
    TLabel literal(parent_.get());
    literal.setFont(label_->font());
    // This label shows "A&B" just as written, so equal images also prove that the doubled
    // ampersand leaves no underline.
    literal.SetShowAccelChar(false);
    literal.SetCaption("A&B");
    label_->SetCaption("A&&B");
    ASSERT_EQ(label_->Width(), literal.Width());
    EXPECT_EQ(label_->grab().toImage(), literal.grab().toImage());
}

// A label paints its own background, in its parent's colour, so that repainting it paints only
// the label: not the window and the bevel beneath it, as the status line over its bevel shows.
TEST_F(LabelTest, RepaintingPaintsTheLabelAloneInItsParentsColour) {
    TBevel bevel(parent_.get());
    bevel.setGeometry(10, 5, 380, 25);
    // The bevel was made after the label and so lies above it until it is lowered.
    bevel.lower();
    label_->SetTop(11);
    label_->SetCaption("12345 K220170 R\xD8RKLAMMER 22 MM KL22 STK      12.50");
    parent_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.get()));
    // The paints of the first showing must be over before the counting starts, or they would be
    // counted with those of repaint().
    QCoreApplication::processEvents();

    // Counts paint events for each watched widget. Returning false lets the event go on, so the
    // widgets still paint.
    struct PaintCounter : QObject {
        std::map<QObject*, int> Paints;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                ++Paints[watched];
            return false;
        }
    } counter;
    for (QObject* widget : {static_cast<QObject*>(parent_.get()), static_cast<QObject*>(&bevel),
                            static_cast<QObject*>(label_)})
        widget->installEventFilter(&counter);
    // Paints at once, without the event loop, so the counts can be read on the next line.
    label_->repaint();
    EXPECT_EQ(counter.Paints[label_], 1);
    EXPECT_EQ(counter.Paints[parent_.get()], 0);
    EXPECT_EQ(counter.Paints[&bevel], 0);

    // The text starts at the left, so the top right corner is taken as a spot that shows only
    // background.
    const QImage image = label_->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(image.width() - 1, 0)),
              parent_->palette().color(QPalette::Window));
}

TEST_F(LabelTest, StoredTextAndAlignmentReachCaptionAndAlignment) {
    label_->setText(QString::fromUtf8("Hurtigsøk"));
    EXPECT_EQ(label_->Caption(), "Hurtigs\xF8k");
    // Only the horizontal part of the Qt flags decides the result: centring both ways gives
    // taCenter, and right with vertical centring gives taRightJustify.
    label_->setAlignment(Qt::AlignCenter);
    EXPECT_EQ(label_->Alignment(), taCenter);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(label_->Alignment(), taRightJustify);
}

} // namespace
