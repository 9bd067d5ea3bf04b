#include "datacontrols/Guard.h"

#include "runtime/Cp1252.h"
#include "runtime/Exceptions.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Provisional until the application object's dispatch is in place.
bool RunGuarded(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        QMessageBox::critical(QApplication::activeWindow(), QString(),
                              Cp1252ToQString(e.Message()));
    } catch (const std::exception& e) {
        QMessageBox::critical(QApplication::activeWindow(), QString(), QString::fromUtf8(e.what()));
    }
    return false;
}

void ReportLater(std::exception_ptr failure) {
    QTimer::singleShot(0, qApp,
                       [failure] { RunGuarded([failure] { std::rethrow_exception(failure); }); });
}
