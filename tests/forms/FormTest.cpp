/*
 * Checks what ends a modal showing and with which result, where the focus starts, where the window
 * is placed and how its outer and client sizes relate. Each test gets a new QuestionForm, and most
 * go through showModalAnd, which queues a lambda and then enters ShowModal. The lambda runs inside
 * that call, drives the form and has to bring the showing to an end. What it sees goes into locals
 * captured by reference, which are checked once ShowModal has returned.
 */
#include "FormsTestSupport.h"

#include "forms/BitBtn.h"
#include "forms/Edit.h"
#include "forms/Form.h"
#include "runtime/Exceptions.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

// A question-like tool window: a hidden edit first in tab order, then Ja (1), Nei (2) and a
// button without a result.
class QuestionForm : public TForm {
public:
    // The order of creation gives the tab order Search, Ja, Nei, Plain. On the screen Plain stands
    // between the other two, with left edges at 9, 65 and 121, so the two orders differ.
    QuestionForm() {
        resize(194, 117);
        SetBorderStyle(bsToolWindow);
        SetPosition(poScreenCenter);
        Search = new TEdit(this);
        Search->SetBounds(8, 24, 177, 21);
        Search->SetVisible(false);
        Ja = button("Ja", 9, mrOk);
        Nei = button("Nei", 121, mrCancel);
        Plain = button("Plain", 65, mrNone);
    }

    // The form is the parent of these and deletes them; the pointers hold only as long as the form
    // does.
    TEdit* Search;
    TBitBtn* Ja;
    TBitBtn* Nei;
    TBitBtn* Plain;

private:
    TBitBtn* button(const char* caption, int left, int result) {
        auto* b = new TBitBtn(this);
        b->SetCaption(caption);
        b->SetBounds(left, 83, 64, 25);
        b->SetModalResult(result);
        return b;
    }
};

class FormTest : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        form_ = std::make_unique<QuestionForm>();
    }
    void TearDown() override {
        form_.reset();
        FormsTest::TearDown();
    }

    // Shows the form modally and, once it is on the screen with its focus given, runs `drive`.
    int showModalAnd(std::function<void(QuestionForm&)> drive) {
        QuestionForm& form = *form_;
        // Waits for the form to be active as well as visible, because the tests ask for its focus
        // and send it keys. If that never happens, Close ends ShowModal, so the test fails instead
        // of hanging.
        WhenReady([&] { return form.isVisible() && QApplication::activeWindow() == &form; },
                  [&] { drive(form); }, [&] { form.Close(); });
        return form.ShowModal();
    }

    std::unique_ptr<QuestionForm> form_;
};

TEST_F(FormTest, ButtonEndsTheShowingWithItsResult) {
    bool plainLeftItOpen = false;
    const int result = showModalAnd([&](QuestionForm& form) {
        QTest::mouseClick(form.Plain, Qt::LeftButton);
        // Had the click begun to end the showing, this gives the end time to take effect before
        // the form is looked at.
        QApplication::processEvents();
        plainLeftItOpen = form.isVisible() && form.ModalResult() == mrNone;
        QTest::mouseClick(form.Ja, Qt::LeftButton);
    });
    EXPECT_TRUE(plainLeftItOpen);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(form_->ModalResult(), mrOk);
    EXPECT_FALSE(form_->isVisible());
}

TEST_F(FormTest, ClosingTheWindowGivesCancel) {
    EXPECT_EQ(showModalAnd([](QuestionForm& form) { form.close(); }), mrCancel);
    // The system's close command arrives as a close event, too.
    EXPECT_EQ(showModalAnd([](QuestionForm& form) {
                  QCloseEvent close;
                  QApplication::sendEvent(&form, &close);
              }),
              mrCancel);
}

TEST_F(FormTest, EnterPressesTheFocusedButtonAndEscapeDoesNothing) {
    QWidget* focused = nullptr;
    bool escapeLeftItOpen = false;
    const int result = showModalAnd([&](QuestionForm& form) {
        focused = form.focusWidget();
        QTest::keyClick(focused, Qt::Key_Escape);
        QApplication::processEvents();
        escapeLeftItOpen = form.isVisible();
        QTest::keyClick(focused, Qt::Key_Return);
    });
    // The hidden edit comes first in tab order, so the focus lands on Ja.
    EXPECT_EQ(focused, form_->Ja);
    EXPECT_TRUE(escapeLeftItOpen);
    EXPECT_EQ(result, mrOk);
}

TEST_F(FormTest, SpaceAndTabAndArrowsWorkOnTheButtons) {
    std::vector<QWidget*> visited;
    // Starting on Ja, Tab goes to Nei, Left back to Ja and Right to Nei again, where Space presses
    // it and gives mrCancel. The focus is asked for anew before each key, since QTest sends a key
    // to the widget it is given.
    const int result = showModalAnd([&](QuestionForm& form) {
        QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
        visited.push_back(form.focusWidget());
        QTest::keyClick(form.focusWidget(), Qt::Key_Left);
        visited.push_back(form.focusWidget());
        QTest::keyClick(form.focusWidget(), Qt::Key_Right);
        visited.push_back(form.focusWidget());
        QTest::keyClick(form.focusWidget(), Qt::Key_Space);
    });
    EXPECT_EQ(visited, (std::vector<QWidget*>{form_->Nei, form_->Ja, form_->Nei}));
    EXPECT_EQ(result, mrCancel);
}

TEST_F(FormTest, ActiveControlOrNoControlTakesTheFocus) {
    form_->SetActiveControl(form_->Nei);
    QWidget* focused = nullptr;
    showModalAnd([&](QuestionForm& form) {
        focused = form.focusWidget();
        form.Close();
    });
    // Without an active control the focus would land on Ja, so Nei shows that the setting wins
    // over the tab order.
    EXPECT_EQ(focused, form_->Nei);

    // With every button hidden nothing can take the focus, and Enter ends nothing.
    form_->SetActiveControl(nullptr);
    for (QWidget* b : {form_->Ja, form_->Nei, form_->Plain})
        b->hide();
    bool enterLeftItOpen = false;
    showModalAnd([&](QuestionForm& form) {
        focused = form.focusWidget();
        // With no focused widget to send the key to, it goes to the form itself.
        QTest::keyClick(&form, Qt::Key_Return);
        QApplication::processEvents();
        enterLeftItOpen = form.isVisible();
        form.Close();
    });
    EXPECT_EQ(focused, nullptr);
    EXPECT_TRUE(enterLeftItOpen);
}

TEST_F(FormTest, HandlerSettingModalResultEndsTheShowing) {
    // Plain has no result of its own, so mrAbort can come only from this handler.
    QObject::connect(form_->Plain, &TBitBtn::Click, form_.get(),
                     [this] { form_->SetModalResult(mrAbort); });
    EXPECT_EQ(
        showModalAnd([](QuestionForm& form) { QTest::mouseClick(form.Plain, Qt::LeftButton); }),
        mrAbort);
}

TEST_F(FormTest, AVisibleFormCannotBeShownModally) {
    std::string message;
    showModalAnd([&](QuestionForm& form) {
        // The second ShowModal runs inside the first one's event loop. Its exception is caught
        // here because Qt does not support exceptions passing through its event handling.
        try {
            form.ShowModal();
        } catch (const EInvalidOperation& failure) {
            message = failure.Message();
        }
        form.Close();
    });
    EXPECT_EQ(message, "Cannot make a visible window modal");

    // A form shown without being modal is refused too, and the refusal leaves it on the screen.
    form_->show();
    EXPECT_THROW(form_->ShowModal(), EInvalidOperation);
    EXPECT_TRUE(form_->isVisible());
}

TEST_F(FormTest, CentredAtTheFirstShowingOnly) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QPoint first;
    showModalAnd([&](QuestionForm& form) {
        first = form.pos();
        form.Close();
    });
    // The outer width counts here, 202 for a client width of 194. On a screen 800 wide the corner
    // would be at (800 - 202) / 2 = 299.
    EXPECT_EQ(first, QPoint((screen.width() - 202) / 2, (screen.height() - form_->Height()) / 2));

    // Wider and dragged: the next showing keeps the corner it was left at.
    form_->SetLeft(40);
    form_->SetTop(30);
    form_->SetWidth(350);
    QPoint second;
    showModalAnd([&](QuestionForm& form) {
        second = form.pos();
        form.Close();
    });
    // The form is still set to be centred. On a screen 800 wide, centring it again at 350 would
    // give x = 225, so 40 shows that the second showing did not move it.
    EXPECT_EQ(second, QPoint(40, 30));
}

TEST_F(FormTest, CentringNeverPutsTheCornerOffTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // At 100 wider than the screen, plain centring would give x = -100 / 2 = -50; the corner must
    // be held at 0 instead.
    form_->SetWidth(screen.width() + 100);
    QPoint corner;
    showModalAnd([&](QuestionForm& form) {
        corner = form.pos();
        form.Close();
    });
    EXPECT_EQ(corner.x(), 0);
}

TEST_F(FormTest, WidthIsTheOuterWidth) {
    EXPECT_EQ(form_->ClientWidth(), 194);
    EXPECT_EQ(form_->Width(), 202);
    form_->SetWidth(213);
    EXPECT_EQ(form_->Width(), 213);
    // The frame takes 8 in both cases: 202 - 194 and 213 - 205.
    EXPECT_EQ(form_->ClientWidth(), 205);
    // A tool window keeps the size it is given.
    EXPECT_EQ(form_->minimumWidth(), 205);
    // An equal minimum and maximum fix the client width, so SetWidth has to move both limits along
    // with the size.
    EXPECT_EQ(form_->maximumWidth(), 205);
    EXPECT_EQ(form_->Height(), 117 + TForm::FrameHeight(bsToolWindow));
}

TEST_F(FormTest, ToolWindowHasOnlyACloseBox) {
    const Qt::WindowFlags flags = form_->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

} // namespace
