/*
 * Drives TOpenDialog as a person would: a name is typed into the open dialog, a key confirms or
 * cancels it, and the results of Execute and FileName are checked. Execute does not return while
 * its dialog is up, so a test first registers its work with WhenReady and then calls Execute; the
 * work reaches the dialog through the static CurrentDialog. Names go in as Qt strings and come
 * back from FileName as bytes, in Windows-1252 where the letters allow it.
 */
#include "FormsTestSupport.h"

#include "forms/Edit.h"
#include "forms/OpenDialog.h"
#include "runtime/Cp1252.h"
#include "runtime/TextFile.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <fstream>

namespace {

class OpenDialogTest : public FormsTest {
protected:
    // Runs Execute and, once the dialog is up, puts `name` (if any) into its name field and
    // presses `key` there. Returns what Execute returned; `shown` gets the name field's text as
    // the dialog opened.
    bool execute(TOpenDialog& dialog, const QString& name, Qt::Key key, QString* shown = nullptr) {
        WhenReady(
            [] {
                return TOpenDialog::CurrentDialog() && TOpenDialog::CurrentDialog()->isVisible();
            },
            [=] {
                QFileDialog* open = TOpenDialog::CurrentDialog();
                auto* field = open->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(field, nullptr);
                // Read before setText below, which would overwrite what the dialog itself put
                // there.
                if (shown)
                    *shown = field->text();
                // An empty name leaves the field alone, so a call with {} and Key_Escape merely
                // looks at the dialog and cancels it.
                if (!name.isEmpty())
                    field->setText(name);
                QTest::keyClick(field, key);
            },
            [] { TOpenDialog::CurrentDialog()->reject(); });
        return dialog.Execute();
    }

    QString inMachine(const char* relative) const {
        return QString::fromStdString((machine.Path() / relative).string());
    }
};

TEST_F(OpenDialogTest, CancelLeavesTheFileNameAsItWas) {
    TOpenDialog dialog;
    EXPECT_FALSE(execute(dialog, {}, Qt::Key_Escape));
    EXPECT_EQ(dialog.FileName(), "");
    // The second cancel comes after typing, to show that text left in the field does not reach
    // FileName.
    EXPECT_FALSE(execute(dialog, inMachine("typed-then-cancelled.txt"), Qt::Key_Escape));
    EXPECT_EQ(dialog.FileName(), "");
}

TEST_F(OpenDialogTest, ANameThatDoesNotExistCanBeConfirmedAndIsShownNextTime) {
    TOpenDialog dialog;
    const QString missing = inMachine("priser.txt");
    EXPECT_TRUE(execute(dialog, missing, Qt::Key_Return));
    EXPECT_EQ(dialog.FileName(), QStringToCp1252(missing));

    // Nor must its folder exist.
    const QString deeper = inMachine("ingen/mappe/priser.txt");
    EXPECT_TRUE(execute(dialog, deeper, Qt::Key_Return));
    EXPECT_EQ(dialog.FileName(), QStringToCp1252(deeper));

    // The last choice before the look is the name whose folder exists. The field is then expected
    // to hold the file part alone, not the whole path.
    EXPECT_TRUE(execute(dialog, missing, Qt::Key_Return));
    QString shown;
    EXPECT_FALSE(execute(dialog, {}, Qt::Key_Escape, &shown));
    EXPECT_EQ(shown, "priser.txt");
    EXPECT_EQ(TOpenDialog::CurrentDialog(), nullptr);
}

// The program holds the chosen name in Windows-1252; whatever its letters, it must name the file
// on disk, also through the edit the program puts it in.
TEST_F(OpenDialogTest, AChosenFileOpensWhateverItsLetters) {
    struct Case {
        const char* onDisk; // UTF-8
        // The bytes expected from FileName. Conversion goes by path part: in the second case the
        // folder's \xC3\xA6 becomes \xE6 while the Greek part after it keeps its UTF-8 bytes, so
        // one name can mix both encodings.
        std::string fileName;
    };
    const std::string m = machine.Path().string();
    const Case cases[] = {
        {"mappe_\xC3\xA6\xC3\xB8\xC3\xA5/pris\xC3\xB8r.txt",
         m + "/mappe_\xE6\xF8\xE5/pris\xF8r.txt"},
        // Greek has no place in Windows-1252: the name comes as it is on disk.
        {"mappe_\xC3\xA6/\xCF\x80\xCF\x81\xCE\xBF\xCF\x83\xCF\x86\xCE\xBF\xCF\x81\xCE\xAC.txt",
         m + "/mappe_\xE6/\xCF\x80\xCF\x81\xCE\xBF\xCF\x83\xCF\x86\xCE\xBF\xCF\x81\xCE\xAC.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onDisk);
        const std::filesystem::path file = machine.Path() / c.onDisk;
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the dialog opens.
        std::ofstream(file) << "linje\r\n";
        TOpenDialog dialog;
        ASSERT_TRUE(execute(dialog, QString::fromStdString(file.string()), Qt::Key_Return));
        EXPECT_EQ(dialog.FileName(), c.fileName);

        TEdit edit;
        // The bytes pass through the edit and back before Assign, so an edit that changed one of
        // them would make Reset miss the file.
        edit.SetText(dialog.FileName());
        TextFile text;
        text.Assign(edit.Text());
        text.Reset();
        ShortString<255> line;
        text.ReadLn(line);
        text.Close();
        EXPECT_EQ(line, "linje");

        QString shown;
        execute(dialog, {}, Qt::Key_Escape, &shown);
        EXPECT_EQ(shown, QString::fromStdString(file.filename().string()));
    }
}

TEST_F(OpenDialogTest, EveryFileIsListed) {
    for (const char* name : {"a.txt", "b.DAT", "noextension"})
        std::ofstream(machine.Path() / name) << "x";
    TOpenDialog dialog;
    dialog.SetFileName(QStringToCp1252(inMachine("a.txt")));
    auto listed = [] {
        QStringList names;
        if (QFileDialog* open = TOpenDialog::CurrentDialog())
            if (auto* view = open->findChild<QListView*>("listView"))
                for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                    names << view->model()->index(row, 0, view->rootIndex()).data().toString();
        names.sort();
        return names;
    };
    QStringList seen;
    // Qt's file model fills in the background, so the rows are polled until three are there. The
    // exact comparison at the end would still fail on a fourth name seen by then.
    WhenReady([&] { return listed().size() >= 3; },
              [&] {
                  seen = listed();
                  TOpenDialog::CurrentDialog()->reject();
              },
              [] { TOpenDialog::CurrentDialog()->reject(); });
    dialog.Execute();
    EXPECT_EQ(seen, (QStringList{"a.txt", "b.DAT", "noextension"}));
}

} // namespace
