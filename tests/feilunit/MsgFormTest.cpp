/*
 * Checks the form itself, without the message dialog function: that it is built with its stored
 * properties, and that its handlers do what they should. Handlers are called directly where only
 * their effect matters, and through simulated keys and clicks where the connection is tested too.
 * In those cases the form is shown without a modal loop, so ModalResult can be read after each
 * input and the test must hide the form itself.
 */
#include "MsgFormFixture.h"

#include "forms/Keys.h"

#include <QApplication>
#include <QTest>

#include <vector>

TEST_F(MsgFormTest, StoredFormIsBuiltAsStored) {
    TMsgForm& f = *MsgForm;
    EXPECT_EQ(f.Caption(), "Melding");
    EXPECT_FALSE(f.Visible());
    EXPECT_EQ(f.BorderStyle(), bsToolWindow);
    EXPECT_EQ(f.Position(), poScreenCenter);
    EXPECT_TRUE(f.KeyPreview());
    EXPECT_EQ(f.ClientWidth(), 194);
    EXPECT_EQ(f.ClientHeight(), 117);
    // The outer width is the client's 194 plus 8 for the frame.
    EXPECT_EQ(f.Width(), 202);
    EXPECT_EQ(f.Left(), 337);
    EXPECT_EQ(f.Top(), 201);
    // family() gives the name that was asked for, not the face the system draws with, so this
    // holds on a machine without the font.
    EXPECT_EQ(f.font().family(), "MS Sans Serif");
    EXPECT_EQ(f.font().pixelSize(), 11);

    EXPECT_EQ(f.FeilMsg->font().family(), "Arial");
    EXPECT_EQ(f.FeilMsg->font().pixelSize(), 16);
    EXPECT_EQ(f.FeilMsg->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_EQ(f.Msg1->font().family(), "MS Sans Serif");
    EXPECT_EQ(f.Msg1->font().pixelSize(), 11);
    for (TLabel* label : {f.FeilMsg, f.Msg1, f.Msg2})
        EXPECT_EQ(label->Alignment(), taCenter);
    EXPECT_EQ(f.LetLabel->Caption(), "Let kriterie");
    EXPECT_EQ(f.LetLabel->Alignment(), taLeftJustify);

    struct Button {
        TBitBtn* button;
        std::string caption;
        int left;
        int modalResult;
        QColor mark;
    };
    for (const Button& b : {Button{f.JaKnapp, "Ja", 9, 1, QColor(0, 128, 0)},
                            Button{f.OkKnapp, "Ok", 65, 1, QColor(0, 128, 0)},
                            Button{f.NeiKnapp, "Nei", 121, 2, QColor(255, 0, 0)}}) {
        SCOPED_TRACE(b.caption);
        EXPECT_EQ(b.button->Caption(), b.caption);
        // The stored places are 56 apart and the buttons 64 wide, so Ok overlaps both its
        // neighbours: Ja ends at 9 + 64 = 73, beyond Ok's 65. Laying out a dialog moves all three.
        EXPECT_EQ(b.button->geometry(), QRect(b.left, 83, 64, 25));
        EXPECT_EQ(b.button->ModalResult(), b.modalResult);
        EXPECT_EQ(b.button->font().family(), "Arial");
        EXPECT_EQ(b.button->font().pixelSize(), 11);
        EXPECT_EQ(b.button->NumGlyphs(), 2);
        QImage glyph = b.button->Glyph().toImage();
        // Two images of 16 by 16 side by side, the normal one from x = 0 and the disabled one from
        // x = 16. The size must be right before pixels are read, hence the assertion.
        ASSERT_EQ(glyph.size(), QSize(32, 16));
        EXPECT_EQ(glyph.pixelColor(0, 15), QColor(128, 128, 0)); // the transparent background
        // The mark's colour in the normal image only; the disabled one is grey and white.
        auto holds = [&glyph](QColor colour, int from) {
            for (int y = 0; y < 16; ++y)
                for (int x = from; x < from + 16; ++x)
                    if (glyph.pixelColor(x, y) == colour)
                        return true;
            return false;
        };
        EXPECT_TRUE(holds(b.mark, 0));
        EXPECT_FALSE(holds(b.mark, 16));
        EXPECT_TRUE(holds(QColor(128, 128, 128), 16));
        EXPECT_TRUE(holds(QColor(255, 255, 255), 16));
    }

    EXPECT_EQ(f.LetStr->CharCase(), ecUpperCase);
    EXPECT_EQ(f.LetStr->Text(), "");
    EXPECT_EQ(f.LetStr->geometry(), QRect(8, 24, 177, 21));
    // The caption holds the single byte F8 for ø. The escape ends there because k is not a
    // hexadecimal digit.
    EXPECT_EQ(f.Hurtig->Caption(), "Hurtigs\xF8k");
    EXPECT_FALSE(f.Hurtig->Checked());
    EXPECT_EQ(f.FraStart->Caption(), "Let fra start");
    EXPECT_TRUE(f.FraStart->Checked());

    std::vector<QWidget*> chain;
    // The focus chain is a ring, so the walk ends when it comes back to the form. It also holds
    // widgets that Tab skips, such as labels, which the policy check leaves out.
    for (QWidget* w = f.nextInFocusChain(); w != &f; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            chain.push_back(w);
    EXPECT_EQ(chain, (std::vector<QWidget*>{f.LetStr, f.Hurtig, f.FraStart, f.JaKnapp, f.NeiKnapp,
                                            f.OkKnapp}));
}

TEST_F(MsgFormTest, FormCreateEmptiesTheMessageLines) {
    for (TLabel* label : {MsgForm->FeilMsg, MsgForm->Msg1, MsgForm->Msg2})
        EXPECT_EQ(label->Caption(), "");
    MsgForm->Msg1->SetCaption("x");
    MsgForm->FeilMsg->SetCaption("y");
    // Building the form has already run this once; texts are set first so that the second call has
    // something to empty. The search label must keep its own text.
    MsgForm->FormCreate(MsgForm);
    EXPECT_EQ(MsgForm->Msg1->Caption(), "");
    EXPECT_EQ(MsgForm->FeilMsg->Caption(), "");
    EXPECT_EQ(MsgForm->LetLabel->Caption(), "Let kriterie");
}

TEST_F(MsgFormTest, LetStrKeyDownSetsTheModalResult) {
    struct Case {
        quint16 key;
        TShiftState shift;
        int result;
    };
    // None of the handled keys gives this result, so finding it afterwards shows that the handler
    // left the result alone.
    const int untouched = mrRetry;
    const Case cases[] = {
        {VK_RETURN, {}, mrOk},     {VK_RETURN, ssShift, mrOk},
        {VK_RETURN, ssCtrl, mrOk}, {VK_RETURN, ssShift | ssCtrl | ssAlt, mrOk},
        {VK_ESCAPE, {}, mrCancel}, {VK_ESCAPE, ssCtrl, mrCancel},
        {'A', {}, untouched},      {VK_SPACE, ssShift, untouched},
    };
    for (const Case& c : cases) {
        MsgForm->SetModalResult(untouched);
        quint16 key = c.key;
        MsgForm->LetStrKeyDown(MsgForm->LetStr, key, c.shift);
        EXPECT_EQ(MsgForm->ModalResult(), c.result) << c.key << " " << c.shift.Bits();
        // The key must come back unchanged, or the edit would not go on to handle it.
        EXPECT_EQ(key, c.key);
    }
}

// The stored connection reaches the handler, and the edit still handles the key it leaves.
TEST_F(MsgFormTest, LetStrKeysReachTheHandlerThroughTheEdit) {
    MsgForm->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MsgForm));
    MsgForm->LetStr->setFocus();
    // Typed in lower case, as the edit turns its text into upper case.
    QTest::keyClicks(MsgForm->LetStr, "ab");
    EXPECT_EQ(MsgForm->LetStr->Text(), "AB");
    EXPECT_EQ(MsgForm->ModalResult(), mrNone);
    QTest::keyClick(MsgForm->LetStr, Qt::Key_Return, Qt::ShiftModifier);
    // The result is not reset between the keys, but each expected value differs from the one
    // before, so each check proves a change.
    EXPECT_EQ(MsgForm->ModalResult(), mrOk);
    QTest::keyClick(MsgForm->LetStr, Qt::Key_Escape);
    EXPECT_EQ(MsgForm->ModalResult(), mrCancel);
    MsgForm->Hide();
}

TEST_F(MsgFormTest, HurtigClickDoesNothing) {
    MsgForm->Show();
    // Exposed is enough here: a mouse click is sent to the widget itself and does not need the
    // window to be active, as key focus does.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MsgForm));
    QTest::mouseClick(MsgForm->Hurtig, Qt::LeftButton);
    // The check box toggles by itself; the click must not touch the modal result or close the
    // form.
    EXPECT_TRUE(MsgForm->Hurtig->Checked());
    EXPECT_EQ(MsgForm->ModalResult(), mrNone);
    EXPECT_TRUE(MsgForm->Visible());
    MsgForm->Hide();
}
