#include "FormsTestSupport.h"

#include "forms/OpenDialog.h"
#include "runtime/Cp1252.h"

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
                if (shown)
                    *shown = field->text();
                if (!name.isEmpty())
                    field->setText(name);
                QTest::keyClick(field, key);
            },
            [] { TOpenDialog::CurrentDialog()->reject(); });
        return dialog.Execute();
    }

    QString inMachine(const char* relative) const {
        return QString::fromStdString((Machine() / relative).string());
    }
};

TEST_F(OpenDialogTest, CancelLeavesTheFileNameAsItWas) {
    TOpenDialog dialog;
    EXPECT_FALSE(execute(dialog, {}, Qt::Key_Escape));
    EXPECT_EQ(dialog.FileName(), "");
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

    EXPECT_TRUE(execute(dialog, missing, Qt::Key_Return));
    QString shown;
    EXPECT_FALSE(execute(dialog, {}, Qt::Key_Escape, &shown));
    EXPECT_EQ(shown, "priser.txt");
    EXPECT_EQ(TOpenDialog::CurrentDialog(), nullptr);
}

TEST_F(OpenDialogTest, EveryFileIsListed) {
    for (const char* name : {"a.txt", "b.DAT", "noextension"})
        std::ofstream(Machine() / name) << "x";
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
