#include "OpenDialog.h"

#include "forms/Application.h"
#include "runtime/Cp1252.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

QPointer<QFileDialog> gCurrent;

} // namespace

TOpenDialog::TOpenDialog(QWidget* owner) : owner_(owner) {}

QFileDialog* TOpenDialog::CurrentDialog() {
    return gCurrent;
}

bool TOpenDialog::Execute() {
    Application->Initialize();
    QWidget* parent = owner_ ? owner_->window() : QApplication::activeWindow();
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!fileName_.empty()) {
        const QFileInfo last(Cp1252ToQString(fileName_));
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
    QPointer<QFileDialog> previous = gCurrent;
    gCurrent = &dialog;
    const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    gCurrent = previous;
    if (confirmed)
        fileName_ = QStringToCp1252(QDir::toNativeSeparators(dialog.selectedFiles().first()));
    return confirmed;
}
