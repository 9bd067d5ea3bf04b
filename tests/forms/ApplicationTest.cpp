/*
 * Checks how the application object reports failures, ends its loop and frees its forms. Boxes
 * raised in this process are modal, so a timer running inside their event loop records and answers
 * them while the failing call waits. Paths that end the process or run the main loop are started
 * in a helper program, whose exit code and printed lines tell what happened and in which order.
 * The fonts and the language of Qt's own dialogs are tested as well.
 */
#include "FormsTestSupport.h"
#include "Program.h"

#include "forms/Application.h"
#include "forms/BitBtn.h"
#include "forms/Form.h"
#include "forms/Graphics.h"
#include "runtime/Exceptions.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

class ApplicationTest : public FormsTest {};

struct BoxSeen {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    int boxes = 0;
};

// Answers every box that comes up while `work` runs, remembering the last.
BoxSeen answeringBoxes(const std::function<void()>& work) {
    BoxSeen seen;
    // Called every 5 ms while work runs, which includes the time a modal box blocks it, since the
    // box runs an event loop of its own. Work that raises no box leaves the count at 0.
    std::function<void()> watch = [&] {
        if (QMessageBox* box = FindMessageBox()) {
            seen.caption = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.format = box->textFormat();
            ++seen.boxes;
            // Comes last, because the click closes the box and its properties have to be read
            // before that.
            box->button(QMessageBox::Ok)->click();
        }
    };
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, watch);
    ticker.start(5);
    work();
    return seen;
}

struct FullStopCase {
    const char* message;
    const char* shown;
};

// Takes its fixture from ApplicationTest and only the parameter from the interface, so both kinds
// of test share the same set-up.
class FullStopTest : public ApplicationTest, public ::testing::WithParamInterface<FullStopCase> {};

TEST_P(FullStopTest, BoxIsCaptionedWithTheTitleAndEndsTheMessage) {
    Application->SetTitle("Varekonvertering");
    // The box is modal: Dispatch returns once it has been answered.
    const BoxSeen seen = answeringBoxes(
        [] { Application->Dispatch([] { throw EConvertError(GetParam().message); }); });
    // Exactly one box: with none, the checks below would compare default values.
    ASSERT_EQ(seen.boxes, 1);
    EXPECT_EQ(seen.caption, "Varekonvertering");
    // The message is given as code page bytes and the expected text as UTF-8, so the row with F8
    // also proves the conversion to ø.
    EXPECT_EQ(seen.text, QString::fromUtf8(GetParam().shown));
    // File text may hold what looks like markup; the user must see it as it stands.
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

// Only a last character after '.' in the code page gets the stop: not '!' or '-', but a digit,
// a letter, ']' and any byte above 127.
INSTANTIATE_TEST_SUITE_P(
    Messages, FullStopTest,
    ::testing::Values(FullStopCase{"File not found", "File not found."},
                      FullStopCase{"Done.", "Done."}, FullStopCase{"Stop!", "Stop!"},
                      FullStopCase{"a-", "a-"}, FullStopCase{"I/O error 32", "I/O error 32."},
                      FullStopCase{"Server: x [$2A/42]", "Server: x [$2A/42]."},
                      FullStopCase{"Hurtigs\xF8", "Hurtigsø."}, FullStopCase{"", ""},
                      FullStopCase{"' <u>12,50' is not a valid floating point value",
                                   "' <u>12,50' is not a valid floating point value."},
                      FullStopCase{"<b>12</b>", "<b>12</b>."}));

TEST_F(ApplicationTest, AbortShowsNothingAndOtherFailuresShowTheirText) {
    // The exception is swallowed by Dispatch without a box, so no tick finds anything to answer.
    const BoxSeen silent = answeringBoxes([] { Application->Dispatch([] { throw EAbort(""); }); });
    EXPECT_EQ(silent.boxes, 0);

    // An exception from the standard library, outside the program's own classes, gets the same box
    // and the same full stop.
    const BoxSeen foreign = answeringBoxes(
        [] { Application->Dispatch([] { throw std::runtime_error("out of range"); }); });
    EXPECT_EQ(foreign.text, "out of range.");
}

TEST_F(ApplicationTest, FailingClickHandlerShowsTheBoxAndTheFormGoesOn) {
    TForm form;
    auto* button = new TBitBtn(&form);
    int clicks = 0;
    QObject::connect(button, &TBitBtn::Click, &form, [&] {
        // Only the first click throws. The second has to reach the handler as well, which shows
        // that the failure neither broke the connection nor stopped the form from taking input.
        if (++clicks == 1)
            throw EInOutError(2, "File not found");
    });
    form.show();
    const BoxSeen seen = answeringBoxes([&] {
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
    });
    EXPECT_EQ(seen.boxes, 1);
    EXPECT_EQ(seen.text, "File not found.");
    EXPECT_EQ(clicks, 2);
}

TEST_F(ApplicationTest, ClosingTheMainWindowOutsideTheLoopLeavesLaterShowingsWorking) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    ASSERT_EQ(Application->MainForm(), main);
    main->show();
    // No loop is running, so closing the main form only leaves the application marked as
    // terminated. The modal showing below must still wait for its answer and not end at once
    // because of that mark.
    main->Close();
    EXPECT_TRUE(Application->Terminated());

    TForm other;
    auto* ok = new TBitBtn(&other);
    ok->SetModalResult(mrOk);
    // Has to be set up before ShowModal, which blocks until the click comes. The last function
    // closes the form, so that a click that never happens cannot leave the test hanging.
    WhenReady([&] { return other.isVisible(); }, [&] { QTest::mouseClick(ok, Qt::LeftButton); },
              [&] { other.Close(); });
    EXPECT_EQ(other.ShowModal(), mrOk);

    Application->FreeForms();
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// Whatever the font configuration falls back to, the stored forms' faces draw alike everywhere.
TEST_F(ApplicationTest, StoredFacesDrawWithTheirMetricCompatibleFace) {
    for (const char* face : {"Arial", "MS Sans Serif"}) {
        const QFont font = MakeFont(face, -11);
        // The font keeps the name it was made with, while QFontInfo tells which face is really
        // used. Both are checked, since the substitution must not change the stored name.
        EXPECT_EQ(font.family().toStdString(), face);
        EXPECT_EQ(QFontInfo(font).family().toStdString(), "Liberation Sans") << face;
    }
}

// The paths that end the process or run the message loop, each in a process of its own.
class ApplicationProcessTest : public ApplicationTest {
protected:
    struct Outcome {
        // Differs from the exit codes expected here, 0, 1 and 217, so an outcome that was never
        // filled in cannot pass for a real one.
        int exitCode = -1;
        QString out;
        QString err;
    };
    // The mode picks the path the helper takes. A nonzero exit code is no failure here, only a
    // helper that did not exit by itself; the caller judges the code.
    Outcome run(const char* mode,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        const ProgramRun helper = RunProgram(FORMS_HELPER, {mode}, environment);
        EXPECT_TRUE(helper.exited);
        return {helper.exitCode, QString::fromStdString(helper.out),
                QString::fromStdString(helper.err)};
    }
};

TEST_F(ApplicationProcessTest, FormCreationFailureShowsApplicationErrorAndExitsWithOne) {
    const Outcome outcome = run("create-failure");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.out.contains("box: Application Error\n")) << outcome.out.toStdString();
    // The address varies from run to run, so only its form is fixed: eight upper-case hexadecimal
    // digits.
    const QRegularExpression text(
        "Exception EInvalidOperation in module forms_helper at [0-9A-F]{8}\\.\n"
        "Component Broken cannot be created\\.");
    EXPECT_TRUE(text.match(outcome.out).hasMatch()) << outcome.out.toStdString();
    // The same text must go to the error output as well as into the box.
    EXPECT_TRUE(text.match(outcome.err).hasMatch()) << outcome.err.toStdString();
    // The box first, then the forms freed, then the modules' exit work; nothing after.
    const qsizetype box = outcome.out.indexOf("box:");
    // A marker that is not found gives -1, which fails the comparison with the one before it, so
    // the two checks below also prove that both lines were printed.
    const qsizetype freed = outcome.out.indexOf("freed: First");
    const qsizetype exitWork = outcome.out.indexOf("exit work: Probe");
    EXPECT_LT(box, freed);
    EXPECT_LT(freed, exitWork);
    EXPECT_FALSE(outcome.out.contains("not reached"));
}

TEST_F(ApplicationProcessTest, StartupFailureShowsTheErrorBox) {
    const Outcome outcome = run("startup-failure");
    // The exit code is the same number as in the box's text.
    EXPECT_EQ(outcome.exitCode, 217);
    const QRegularExpression box("box: Error\nRuntime error 217 at [0-9A-F]{8}\n");
    EXPECT_TRUE(box.match(outcome.out).hasMatch()) << outcome.out.toStdString();
}

// The boxes that end the program show their text as it stands, too.
TEST_F(ApplicationProcessTest, BoxesThatEndTheProgramShowPlainText) {
    const std::pair<const char*, const char*> cases[] = {
        {"create-failure", "box: Application Error\n"},
        {"startup-failure", "box: Error\n"},
    };
    for (const auto& [mode, box] : cases) {
        const Outcome outcome = run(mode);
        const qsizetype at = outcome.out.indexOf(box);
        ASSERT_GE(at, 0) << outcome.out.toStdString();
        // The search starts at the box's own title line, so the format found comes after it. A
        // format that is not found gives -1, which is never greater than at, as that is at least 0
        // here.
        EXPECT_TRUE(outcome.out.indexOf("format: plain text\n", at) > at)
            << outcome.out.toStdString();
    }
}

TEST_F(ApplicationProcessTest, LoopEndsWithTheMainWindowAndFormsGoLastFirst) {
    const Outcome outcome = run("run");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    // The whole output is compared, so an extra or missing line fails as surely as a wrong order.
    // First is the main form and is freed after Second, and the exit work comes when both are
    // gone.
    EXPECT_EQ(outcome.out.toStdString(), "main form: First\n"
                                         "modal result when told to end: 2\n"
                                         "loop ended\n"
                                         "freed: Second\n"
                                         "freed: First\n"
                                         "exit work: Probe\n");
}

// Qt's own texts follow the language of the system; the program's own do not.
TEST_F(ApplicationProcessTest, OpenDialogSpeaksTheLanguageOfTheSystem) {
    const std::pair<const char*, const char*> cases[] = {
        // Qt ships no Bokmål texts; Nynorsk stands in.
        {"nb_NO.UTF-8", "title: Opna\nbutton: &Opna\nbutton: Avbryt\n"},
        {"en_US.UTF-8", "title: Open\nbutton: &Open\nbutton: Cancel\n"},
        {"C.UTF-8", "title: Open\nbutton: &Open\nbutton: Cancel\n"},
    };
    for (auto [locale, expected] : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides the other locale variables, so the result does not depend on the
        // machine running the test.
        environment.insert("LC_ALL", locale);
        // LANGUAGE would take precedence over the locale when the texts are chosen, so it must not
        // be inherited.
        environment.remove("LANGUAGE");
        const Outcome outcome = run("open-dialog", environment);
        EXPECT_EQ(outcome.exitCode, 0) << locale << outcome.err.toStdString();
        EXPECT_EQ(outcome.out.toStdString(), expected) << locale;
    }
}

} // namespace
