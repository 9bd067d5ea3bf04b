#pragma once

#include <QPointer>

#include <string>
#include <string_view>

class QFileDialog;
class QWidget;

// The open-file dialog, a plain member of its form. Execute shows Qt's own file dialog modally:
// every file listed, and any name can be confirmed, also one whose file or folder does not exist.
// FileName is the full path last confirmed, kept for the life of the object and shown when the
// dialog opens. It is the program's text for the name on disk (PathToProgramText), so a name
// that Windows-1252 cannot hold still opens.
class TOpenDialog {
public:
    explicit TOpenDialog(QWidget* owner = nullptr);

    bool Execute();

    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string_view value) { fileName_ = value; }

    // The dialog while Execute runs, else null; tests drive it.
    static QFileDialog* CurrentDialog();

private:
    QPointer<QWidget> owner_;
    std::string fileName_;
};
