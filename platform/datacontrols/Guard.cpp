/*
 * Hands failures to the application's Dispatch, either at once or from a later turn of the event
 * loop.
 */
#include "datacontrols/Guard.h"

#include "forms/Application.h"

#include <QCoreApplication>
#include <QTimer>

bool RunGuarded(const std::function<void()>& work) {
    // Stays false when work throws, since the assignment is skipped; an EAbort also gives false,
    // though no box appears.
    bool done = false;
    Application->Dispatch([&] {
        work();
        done = true;
    });
    return done;
}

void ReportLater(std::exception_ptr failure) {
    QTimer::singleShot(0, QCoreApplication::instance(), [failure] {
        Application->Dispatch([failure] { std::rethrow_exception(failure); });
    });
}
