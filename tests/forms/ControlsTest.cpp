/*
 * Sends simulated keys and mouse clicks to edits, a check box and buttons, then checks which
 * events their handlers got and what state is left. Tests build their controls as children of a
 * form made afresh in SetUp, so the form owns them and no test deletes one. The handlers are
 * lambdas that record into locals of the test. QTest delivers its input before it returns, so the
 * expectations can follow the click or key at once.
 */
#include "FormsTestSupport.h"

#include "forms/BitBtn.h"
#include "forms/CheckBox.h"
#include "forms/Edit.h"
#include "forms/Form.h"
#include "forms/SpeedButton.h"
#include "runtime/Exceptions.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QTest>

#include <memory>
#include <vector>

namespace {

class ControlsTest : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        form_ = std::make_unique<TForm>();
        form_->resize(300, 120);
    }
    void TearDown() override {
        // The form goes, and its child controls with it, before the base class pumps the event
        // loop, so leftover events find no control of this test alive.
        form_.reset();
        FormsTest::TearDown();
    }
    std::unique_ptr<TForm> form_;
};

// One key press as the handler first got it. The key is copied because the signal passes it by
// reference, where a handler may change it.
struct KeySeen {
    quint16 key;
    TShiftState shift;
};

TEST_F(ControlsTest, EditKeyDownSeesVirtualKeysAndModifiers) {
    auto* edit = new TEdit(form_.get());
    std::vector<KeySeen> seen;
    QObject::connect(edit, &TEdit::KeyDown, edit,
                     [&](QObject* sender, quint16& key, TShiftState shift) {
                         EXPECT_EQ(sender, edit);
                         // The modifier keys come down first, as keys of their own.
                         if (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU)
                             seen.push_back({key, shift});
                     });
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_5, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(edit, Qt::Key_F12);
    QTest::keyClick(edit, Qt::Key_Down);

    // Nine clicks must give nine entries. This is an ASSERT because the loop below uses positions
    // in seen to index keys and shifts, and a tenth entry would read past their ends.
    ASSERT_EQ(seen.size(), 9u);
    // Return and the keypad's Enter both give 13. The letter gives the code of its capital though
    // no Shift is held, and the function keys run on from 112, so F4 is 115 and F12 is 123.
    const std::vector<quint16> keys{13, 13, 13, 27, 'A', '5', 115, 123, 40};
    // The third entry is Ctrl alone: the keypad modifier sent with that key leaves no trace in the
    // shift state.
    const std::vector<TShiftState> shifts{{}, ssShift, ssCtrl, {}, {}, ssCtrl, ssAlt, {}, {}};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].key, keys[i]) << i;
        EXPECT_EQ(seen[i].shift, shifts[i]) << i;
    }
    // The edit went on to handle each key: the letter was typed.
    EXPECT_EQ(edit->Text(), "a");
}

TEST_F(ControlsTest, EditHandlesTheKeyTheHandlerLeaves) {
    auto* edit = new TEdit(form_.get());
    QObject::connect(edit, &TEdit::KeyDown, edit, [](QObject*, quint16& key, TShiftState) {
        if (key == 'X')
            key = 0;
        else if (key == 'Q')
            key = 'W';
    });
    // The handler sees capitals: a passes and is typed, x arrives as 'X', is set to 0 and types
    // nothing, q arrives as 'Q', becomes 'W' and types a small w as no Shift is held, and b
    // passes. That leaves "awb".
    QTest::keyClicks(edit, "axqb");
    EXPECT_EQ(edit->Text(), "awb");
}

TEST_F(ControlsTest, FailingKeyHandlerGoesToTheErrorBoxNotThroughQt) {
    auto* edit = new TEdit(form_.get());
    QObject::connect(edit, &TEdit::KeyDown, edit,
                     [](QObject*, quint16&, TShiftState) { throw EConvertError("bad key"); });
    QString shown;
    // Queued before the key is sent, since the key click does not return while the box is up. The
    // poll runs from the box's own event loop, reads the text and closes it.
    WhenReady([] { return FindMessageBox() != nullptr; },
              [&] {
                  shown = FindMessageBox()->text();
                  FindMessageBox()->accept();
              },
              [] {});
    QTest::keyClick(edit, Qt::Key_B);
    // The thrown text comes back with a full stop added, and the key is still typed after its
    // handler failed.
    EXPECT_EQ(shown, "bad key.");
    EXPECT_EQ(edit->Text(), "b");
}

TEST_F(ControlsTest, UpperCaseEditTurnsTypedAndSetText) {
    auto* edit = new TEdit(form_.get());
    edit->SetText("f\xF8r");
    // Changing the case converts the text already there, not just what is typed later.
    edit->SetCharCase(ecUpperCase);
    EXPECT_EQ(edit->Text(), "F\xD8R");
    QTest::keyClicks(edit, QString::fromUtf8("æb"));
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(edit->Text(), "F\xD8R\xC6"
                            "B");
    // Letters whose capital the code page lacks, or that have none of one letter, stay.
    edit->SetText("stra\xDF"
                  "e \xB5m \xFF");
    // DF and B5 stay as they are, while FF does have a capital in the code page, far from it at
    // 9F.
    EXPECT_EQ(edit->Text(), "STRA\xDF"
                            "E \xB5M \x9F");
}

TEST_F(ControlsTest, CheckBoxClicksOnTheUserAndOnChangedChecked) {
    auto* box = new TCheckBox(form_.get());
    box->SetCaption("Let fra start");
    box->resize(100, 17);
    int clicks = 0;
    QObject::connect(box, &TCheckBox::Click, box, [&] { ++clicks; });
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 1);
    // Setting the value the box already has raises no Click, while a real change from code does,
    // so the count goes 1, 1, 2.
    box->SetChecked(true);
    EXPECT_EQ(clicks, 1);
    box->SetChecked(false);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(box->layoutDirection(), Qt::LeftToRight);
}

TEST_F(ControlsTest, SpeedButtonClicksWithoutTakingTheFocus) {
    auto* edit = new TEdit(form_.get());
    auto* button = new TSpeedButton(form_.get());
    button->SetCaption("...");
    button->SetBounds(200, 10, 25, 25);
    int clicks = 0;
    QObject::connect(button, &TSpeedButton::Click, button, [&](QObject* sender) {
        EXPECT_EQ(sender, button);
        ++clicks;
    });
    form_->show();
    edit->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(form_->focusWidget(), edit);
    EXPECT_FALSE(button->Flat());
}

// A 2 x 1 strip of 2 x 2 images: normal red, disabled grey, both on olive corners.
QPixmap testStrip() {
    QImage strip(4, 2, QImage::Format_RGB32);
    strip.fill(QColor(0x80, 0x80, 0x00));
    // Columns 0 and 1 are the first image, 2 and 3 the second. Each has its coloured pixel at its
    // own (1, 0), which is (1, 0) and (3, 0) in the strip.
    strip.setPixel(1, 0, qRgb(255, 0, 0));
    strip.setPixel(3, 0, qRgb(128, 128, 128));
    return QPixmap::fromImage(strip);
}

TEST_F(ControlsTest, GlyphShowsItsNormalAndDisabledImageOnATransparentBackground) {
    auto* button = new TBitBtn(form_.get());
    button->SetGlyph(testStrip());
    button->SetNumGlyphs(2);
    // Two images in a strip 4 wide make each one 2 wide, so the icon size follows the count and
    // not the whole picture.
    EXPECT_EQ(button->iconSize(), QSize(2, 2));

    const QImage normal = button->icon().pixmap(QSize(2, 2), QIcon::Normal).toImage();
    const QImage disabled = button->icon().pixmap(QSize(2, 2), QIcon::Disabled).toImage();
    EXPECT_EQ(normal.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(disabled.pixel(1, 0), qRgb(128, 128, 128));
    for (const QImage& image : {normal, disabled}) {
        // Both points were olive in the strip, so that colour must come out fully transparent in
        // either image.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    }
}

TEST_F(ControlsTest, ButtonWithoutAResultOnAFormThatIsNotModalJustClicks) {
    auto* button = new TBitBtn(form_.get());
    button->SetModalResult(mrOk);
    int clicks = 0;
    QObject::connect(button, &TBitBtn::Click, button, [&] { ++clicks; });
    form_->show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // As on the platform the form takes the value, but nothing ends: the form is not modal.
    EXPECT_EQ(form_->ModalResult(), mrOk);
    EXPECT_TRUE(form_->isVisible());
}

} // namespace
