/*
 * Drives the real modal message dialog from inside its own event loop and checks what it returns,
 * how it looks and what it logs. A test queues an action with whenShown and then calls
 * ShowMessageDialog, which blocks until the action has ended the dialog, so the queueing has to
 * come first. The helper show joins the two steps and can copy the dialog's state before ending
 * it. Captions, sizes and positions stay on the global MsgForm after closing, and several tests
 * read them there.
 */
#include "MsgFormFixture.h"

#include "runtime/Exceptions.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

enum class Ending { ClickJa, ClickOk, ClickNei, CloseBox, Enter };

// The enum's value is the index, so the names must keep the order of the enumerators: ClickNei is
// 2 and gives "Nei".
const char* nameOf(Ending ending) {
    static const char* const names[] = {"Ja", "Ok", "Nei", "close box", "Enter"};
    return names[static_cast<int>(ending)];
}

// Ends the open dialog through simulated input instead of setting a modal result, so the buttons'
// own connections are tested too. Enter goes to whichever control has the focus.
void end(Ending ending) {
    switch (ending) {
    case Ending::ClickJa:
        QTest::mouseClick(MsgForm->JaKnapp, Qt::LeftButton);
        break;
    case Ending::ClickOk:
        QTest::mouseClick(MsgForm->OkKnapp, Qt::LeftButton);
        break;
    case Ending::ClickNei:
        QTest::mouseClick(MsgForm->NeiKnapp, Qt::LeftButton);
        break;
    case Ending::CloseBox:
        closeWindow();
        break;
    case Ending::Enter:
        pressKey(Qt::Key_Return);
        break;
    }
}

// What the dialog looked like while it was on the screen.
struct Seen {
    std::string caption;
    bool ja = false, nei = false, ok = false, searchControls = false;
    QWidget* focus = nullptr;
    QPoint place;
    int width = 0;
    int clientWidth = 0;
    int clientHeight = 0;
};

// Width() is the outer width with the frame, width() the client area: 202 against 194 for the
// stored form. One visible search control is enough to make searchControls true.
Seen look() {
    TMsgForm& f = *MsgForm;
    return {f.Caption(),
            f.JaKnapp->isVisible(),
            f.NeiKnapp->isVisible(),
            f.OkKnapp->isVisible(),
            f.LetStr->isVisible() || f.LetLabel->isVisible() || f.Hurtig->isVisible() ||
                f.FraStart->isVisible(),
            QApplication::focusWidget(),
            {f.Left(), f.Top()},
            f.Width(),
            f.width(),
            f.height()};
}

// Shows one dialog, looks at it and ends it as told.
bool show(const char* main, const char* line1, const char* line2, unsigned char kind, Ending ending,
          Seen* seen = nullptr) {
    whenShown([=] {
        if (seen)
            *seen = look();
        // Has to come after the look, since a closed dialog has no visible buttons and no focus
        // left to report.
        end(ending);
    });
    return ShowMessageDialog(main, line1, line2, kind);
}

} // namespace

class MessageDialogTest : public MsgFormTest {};

TEST_F(MessageDialogTest, EveryEndingGivesItsResult) {
    struct Case {
        unsigned char kind;
        Ending ending;
        bool result;
    };
    // Enter gives true because a button has the focus: Ja for a question, Ok for information and
    // error. For 3 and 255, which are none of the named kinds, only the close box is tried.
    const Case cases[] = {
        {mkQuestion, Ending::ClickJa, true},    {mkQuestion, Ending::ClickNei, false},
        {mkQuestion, Ending::CloseBox, false},  {mkQuestion, Ending::Enter, true},
        {mkInformation, Ending::ClickOk, true}, {mkInformation, Ending::CloseBox, false},
        {mkInformation, Ending::Enter, true},   {mkError, Ending::ClickOk, true},
        {mkError, Ending::CloseBox, false},     {mkError, Ending::Enter, true},
        {3, Ending::CloseBox, false},           {255, Ending::CloseBox, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << ", " << nameOf(c.ending));
        EXPECT_EQ(show("Hoved", "", "", c.kind, c.ending), c.result);
        EXPECT_FALSE(MsgForm->isVisible());
    }
}

TEST_F(MessageDialogTest, KindDecidesCaptionButtonsAndFocus) {
    struct Case {
        unsigned char kind;
        Ending ending;
        const char* caption;
        bool ja, ok;
    };
    // Kind 3 first: it keeps the stored caption, later the last one set.
    const Case cases[] = {
        {3, Ending::CloseBox, "Melding", false, false},
        {mkError, Ending::ClickOk, "Feilmelding...", false, true},
        {7, Ending::CloseBox, "Feilmelding...", false, false},
        {mkQuestion, Ending::ClickJa, "Melding...", true, false},
        {mkInformation, Ending::ClickOk, "Melding...", false, true},
    };
    // All rows share one form, so their order matters: kind 7 sets no caption and still shows the
    // "Feilmelding..." of the row before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind));
        Seen seen;
        show("Hoved", "linje 1", "linje 2", c.kind, c.ending, &seen);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.ja, c.ja);
        // Ja and Nei come and go together, so one expected flag serves both.
        EXPECT_EQ(seen.nei, c.ja);
        EXPECT_EQ(seen.ok, c.ok);
        EXPECT_FALSE(seen.searchControls);
        QWidget* focus = c.ja   ? static_cast<QWidget*>(MsgForm->JaKnapp)
                         : c.ok ? static_cast<QWidget*>(MsgForm->OkKnapp)
                                : nullptr;
        EXPECT_EQ(seen.focus, focus);
    }
}

// Esc, and for a kind without buttons Enter too, leave the dialog open; only closing ends it.
TEST_F(MessageDialogTest, KeysThatEndNothing) {
    for (unsigned char kind : {mkQuestion, mkError, static_cast<unsigned char>(3)}) {
        SCOPED_TRACE(int(kind));
        whenShown([kind] {
            pressKey(Qt::Key_Escape);
            pressKey(Qt::Key_Escape, Qt::ShiftModifier);
            // With a button in focus Enter would end the dialog, so it is sent only to the kind
            // that has none.
            if (kind == 3)
                pressKey(Qt::Key_Return);
            // Gives a close that was wrongly set off time to take effect; a check made at once
            // could miss it.
            QTest::qWait(50);
            EXPECT_TRUE(MsgForm->isVisible());
            closeWindow();
        });
        EXPECT_FALSE(ShowMessageDialog("Hoved", "", "", kind));
    }
    // Only the error kind wrote, once.
    std::string log = machine.ReadLog();
    // The empty lines still bring their separating spaces: "ERROR: " is 7 characters, "Hoved" 5,
    // the two spaces 2 and the line break 2, together 16, so the message ends the log.
    EXPECT_EQ(log.find("ERROR: Hoved  \r\n"), log.size() - 16);
    EXPECT_EQ(log.find("ERROR"), log.rfind("ERROR"));
}

TEST_F(MessageDialogTest, ErrorIsLoggedAfterTheDialogClosed) {
    // Starts empty so that an action that never ran differs from one that found no log; an empty
    // optional does not equal false.
    std::optional<bool> logWhileOpen;
    whenShown([&] {
        logWhileOpen = fs::exists(machine.LogFile());
        closeWindow();
    });
    EXPECT_FALSE(ShowMessageDialog("Noe gikk galt", "", "", mkError));
    EXPECT_EQ(logWhileOpen, false);
    std::string log = machine.ReadLog();
    const std::string message = "  ERROR: Noe gikk galt  \r\n";
    // Guards the subtraction below, which is unsigned and would wrap round for a shorter log. It
    // is strictly greater because the line has more in front of the message.
    ASSERT_GT(log.size(), message.size());
    EXPECT_EQ(log.substr(log.size() - message.size()), message);
    // The first line break is also the last two bytes, so exactly one line was written.
    EXPECT_EQ(log.find("\r\n"), log.size() - 2);

    show("Feil", "en", "to", mkError, Ending::ClickOk);
    log = machine.ReadLog();
    const std::string second = "  ERROR: Feil en to\r\n";
    EXPECT_EQ(log.substr(log.size() - second.size()), second);
}

TEST_F(MessageDialogTest, LongMainLinePushesTheDetailLinesOutOfTheLog) {
    const std::string main(240, 'm');
    show(main.c_str(), "detail", "second", mkError, Ending::ClickOk);
    std::string log = machine.ReadLog();
    // The text is cut at 255 characters and the line break follows the cut, which makes 257 bytes.
    ASSERT_EQ(log.size(), 255u + 2);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    const std::size_t at = log.find("  ERROR: m");
    ASSERT_NE(at, std::string::npos);
    // "  ERROR: " is 9 characters, so the m's begin at at + 9. From 15 on, the 240 m's reach
    // position 255 and nothing of "detail" has room.
    EXPECT_EQ(log.substr(at + 9, 255 - at - 9), std::string(255 - at - 9, 'm'));
}

// The dialog has closed; the caller gets the log's failure instead of the answer.
TEST_F(MessageDialogTest, LogFailureReachesTheCaller) {
    // A directory in the log's place cannot be opened as a file, which forces the failure.
    fs::create_directory(machine.LogFile());
    whenShown([] { end(Ending::ClickOk); });
    try {
        ShowMessageDialog("Feil", "", "", mkError);
        FAIL() << "no failure";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "File access denied");
    }
    EXPECT_FALSE(MsgForm->isVisible());
}

TEST_F(MessageDialogTest, ShowingAVisibleFormFails) {
    MsgForm->Show();
    // No action is queued, since the call throws instead of waiting in a modal loop.
    EXPECT_THROW(ShowMessageDialog("Hoved", "a", "b", mkQuestion), EInvalidOperation);
    // The captions are set before the showing fails, so the new main line is already there.
    EXPECT_EQ(MsgForm->FeilMsg->Caption(), "Hoved");
    MsgForm->Hide();
}

// Real captions in the stored fonts: the window's width and the positions follow the drawn
// widths, and the window keeps the stored frame relation.
TEST_F(MessageDialogTest, RealCaptionsAreLaidOut) {
    struct Case {
        const char* main;
        const char* line1;
        const char* line2;
        bool wider;
    };
    const Case cases[] = {
        {"Slette gammel tabell?", "", "", false},
        {"Kort", "En detaljlinje som er mye lengre enn de andre to linjene", "x", true},
        {"", "", "Den andre linjen er lang nok til at vinduet blir bredere", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        Seen seen;
        show(c.main, c.line1, c.line2, mkQuestion, Ending::ClickNei, &seen);
        TMsgForm& f = *MsgForm;
        // Read after the dialog has closed; the labels keep the widths they were laid out with.
        std::array<int, 3> widths{f.FeilMsg->Width(), f.Msg1->Width(), f.Msg2->Width()};
        for (TLabel* label : {f.FeilMsg, f.Msg1, f.Msg2})
            EXPECT_EQ(label->Width(), label->sizeHint().width());
        // Uses the same function as the dialog, with a window that grants each width asked. What
        // is tested here is that the form applies the result; the formulas are checked with fixed
        // numbers in the MsgDialogLayout tests.
        MsgDialogLayout expected = LayOutMsgDialog(widths, 64, 64, [](int w) { return w; });
        EXPECT_EQ(seen.width, expected.FormWidth);
        EXPECT_EQ(seen.width > 202, c.wider);
        // The frame takes 8 of the width: 202 outside is 194 inside.
        EXPECT_EQ(seen.clientWidth, expected.FormWidth - 8);
        EXPECT_EQ(seen.clientHeight, 117);
        EXPECT_EQ(f.FeilMsg->Left(), expected.LabelLeft[0]);
        EXPECT_EQ(f.Msg1->Left(), expected.LabelLeft[1]);
        EXPECT_EQ(f.Msg2->Left(), expected.LabelLeft[2]);
        EXPECT_EQ(f.OkKnapp->Left(), expected.OkLeft);
        EXPECT_EQ(f.JaKnapp->Left(), expected.JaLeft);
        EXPECT_EQ(f.NeiKnapp->Left(), expected.NeiLeft);
        // Sideways only: the tops stay as stored.
        EXPECT_EQ(f.FeilMsg->Top(), 9);
        EXPECT_EQ(f.Msg2->Top(), 47);
        EXPECT_EQ(f.JaKnapp->Top(), 83);
    }
}

TEST_F(MessageDialogTest, QuestionWithEmptyLinesKeepsTheStoredWidth) {
    Seen seen;
    EXPECT_TRUE(show("Slette gammel tabell?", "", "", mkQuestion, Ending::Enter, &seen));
    EXPECT_EQ(seen.width, 202);
    // An empty line measures as one space, so its label is narrow but not zero wide, and it stays
    // visible.
    const int blank = QFontMetrics(MsgForm->Msg1->font()).horizontalAdvance(' ');
    EXPECT_EQ(MsgForm->Msg1->Width(), blank);
    EXPECT_EQ(MsgForm->Msg2->Width(), blank);
    EXPECT_TRUE(MsgForm->Msg1->Visible());
    // Half of 202 is 101, less half a button, 32, gives 69 for Ok. Ja and Nei lie 47 to either
    // side of that, at 22 and 116.
    EXPECT_EQ(MsgForm->JaKnapp->Left(), 22);
    EXPECT_EQ(MsgForm->NeiKnapp->Left(), 116);
    EXPECT_EQ(MsgForm->OkKnapp->Left(), 69);
}

TEST_F(MessageDialogTest, CentredAtTheFirstShowingOnly) {
    Seen first, second, third;
    show("Kort", "", "", mkInformation, Ending::ClickOk, &first);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The height is the client's 117 plus the frame, and 202 is the outer width, so the whole
    // window is centred and not just its client area.
    EXPECT_EQ(first.place,
              QPoint((screen.width() - 202) / 2,
                     (screen.height() - (117 + TForm::FrameHeight(bsToolWindow))) / 2));

    show("Kort", "En mye lengre linje som gjør dialogen bredere enn den var", "", mkQuestion,
         Ending::ClickJa, &second);
    EXPECT_GT(second.width, 202);
    // Centring the wider window again would have moved its left edge further left.
    EXPECT_EQ(second.place, first.place);

    // Dragged by the user: the next dialog opens where it was left.
    whenShown([] {
        MsgForm->move(40, 30);
        end(Ending::ClickOk);
    });
    ShowMessageDialog("Kort", "", "", mkInformation);
    show("Kort", "", "", mkInformation, Ending::ClickOk, &third);
    EXPECT_EQ(third.place, QPoint(40, 30));
}

TEST_F(MessageDialogTest, AmpersandUnderlinesAndIsNotDrawn) {
    QImage marked, plain;
    for (const char* caption : {"&Fil", "Fil"}) {
        // The label is grabbed while the dialog is open, when its caption has been set and laid
        // out.
        whenShown([&, caption] {
            (caption[0] == '&' ? marked : plain) = MsgForm->FeilMsg->grab().toImage();
            end(Ending::ClickOk);
        });
        ShowMessageDialog(caption, "", "", mkInformation);
    }
    // The ampersand takes no room: both labels are as wide as "Fil".
    ASSERT_EQ(marked.size(), plain.size());
    // The label draws without kerning, so the F ends where its own advance does.
    QFont drawn = MsgForm->FeilMsg->font();
    drawn.setKerning(false);
    const QFontMetrics metrics(drawn);
    // The two differ only by the line under the F.
    int differing = 0;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x)
            if (marked.pixel(x, y) != plain.pixel(x, y)) {
                ++differing;
                // Text sits on the baseline, at the ascent, so differences may begin one pixel
                // above it at the earliest.
                EXPECT_GE(y, metrics.ascent() - 1) << x << "," << y;
                EXPECT_LE(x, metrics.horizontalAdvance("F")) << x << "," << y;
            }
    // A label that drew no underline at all would pass the loop, which then finds nothing to
    // check.
    EXPECT_GT(differing, 0);
}
