/*
 * Checks the demo form in two stages: what its construction leaves behind, and what reaches its
 * handlers when it is shown modally and driven by simulated clicks and keys. Both tests compare
 * the form's Events list with the expected order.
 */
#include "FormsTestSupport.h"

#include "DemoForm.h"

#include <QApplication>
#include <QTest>

namespace {

class DemoFormTest : public FormsTest {};

TEST_F(DemoFormTest, StoredPropertiesAndTheCreationHandlerApplyInsideConstruction) {
    TDemoForm form;
    EXPECT_EQ(form.Events, (std::vector<std::string>{"FormCreate"}));
    EXPECT_EQ(form.Caption(), "Demo");
    EXPECT_EQ(form.ClientWidth(), 330);
    EXPECT_EQ(form.Position(), poScreenCenter);
    EXPECT_EQ(form.Linje->font().pixelSize(), 11);
    EXPECT_EQ(form.Overskrift->font().pixelSize(), 16);
    EXPECT_EQ(form.Overskrift->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    // The caption the handler set, measured in the label's own font.
    QFont unkerned = form.Overskrift->font();
    unkerned.setKerning(false);
    EXPECT_EQ(form.Overskrift->Width(),
              QFontMetrics(unkerned).horizontalAdvance("Varekonvertering"));
    EXPECT_EQ(form.Dir->CharCase(), ecUpperCase);
    EXPECT_EQ(form.Dir->Text(), "C:\\FF\\DATA\\PRISER.TXT");
    EXPECT_EQ(form.OkKnapp->ModalResult(), mrOk);
    EXPECT_EQ(form.Hurtig->Caption(), "Hurtigs\xF8k");
}

TEST_F(DemoFormTest, EventsReachTheHandlersBoundByName) {
    TDemoForm form;
    // Construction has already logged FormCreate, so the list is emptied to hold only the driven
    // events.
    form.Events.clear();
    int result = 0;
    // Must come before ShowModal, which blocks until the showing ends and whose event loop runs
    // these steps.
    WhenReady([&] { return form.isVisible() && QApplication::activeWindow() == &form; },
              [&] {
                  QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
                  QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
                  QTest::mouseClick(form.Hurtig, Qt::LeftButton, {}, QPoint(6, 8));
                  QTest::keyClick(form.Dir, Qt::Key_X, Qt::ShiftModifier);
                  QTest::keyClick(form.Dir, Qt::Key_Return);
              },
              [&] { form.Close(); });
    result = form.ShowModal();
    EXPECT_EQ(result, mrOk);
    // Shift with X gives two key downs, 16 for Shift itself and 88 for X. The last, 13, makes the
    // handler set mrOk, which ends the showing.
    EXPECT_EQ(form.Events, (std::vector<std::string>{"BitBtn1Click", "SpeedButton1Click",
                                                     "HurtigClick", "DirKeyDown 16 shift",
                                                     "DirKeyDown 88 shift", "DirKeyDown 13"}));
    EXPECT_EQ(form.Linje->Caption(), "1 Varenr Tekst");
    // The X was typed at the end of the stored text; Enter added nothing.
    EXPECT_EQ(form.Dir->Text(), "C:\\FF\\DATA\\PRISER.TXTX");
}

} // namespace
