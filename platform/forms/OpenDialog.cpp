/*
 * Runs Qt's file dialog for a form and turns the confirmed name into program text. Execute builds
 * the dialog on its own stack and publishes it through gCurrent while the modal loop runs.
 */
#include "OpenDialog.h"

#include "forms/Application.h"
#include "runtime/MachineFolder.h"

#include <QApplication>
#include <QFile>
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
        const QFileInfo last(
            QFile::decodeName(QByteArray::fromStdString(MapDosPath(fileName_).native())));
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
    // Execute can be entered again from inside exec, so the outer dialog is put back afterwards. A
    // cancelled dialog leaves fileName_ as it was.
    QPointer<QFileDialog> previous = gCurrent;
    gCurrent = &dialog;
    const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    gCurrent = previous;
    if (confirmed)
        fileName_ =
            PathToProgramText(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
    return confirmed;
}
