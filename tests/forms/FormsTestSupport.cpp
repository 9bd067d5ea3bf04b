/*
 * Prepares the application around each test, acts on windows from inside the event loop and reads
 * back what is on the screen. WhenReady only queues its first poll and returns, so it has to be
 * called before the call that blocks, such as ShowModal, whose event loop then runs the polls.
 */
#include "FormsTestSupport.h"

#include "forms/Application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <memory>

void FormsTest::SetUp() {
    Application->Initialize();
}

void FormsTest::TearDown() {
    // Nothing of one test may reach the next: deferred deletions and leftover events go now.
    QApplication::processEvents();
}

void WhenReady(std::function<bool()> ready, std::function<void()> action,
               std::function<void()> rescue) {
    // On the heap, since WhenReady has returned before the first poll runs.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        // Tried before the clock, so a state that comes late still counts.
        if (ready()) {
            action();
        } else if (clock->elapsed() > 5000) {
            ADD_FAILURE() << "the awaited state never came";
            rescue();
        } else {
            // The timer takes a copy of the function, so clearing *poll at the end does not
            // destroy the one running.
            QTimer::singleShot(5, *poll);
            return;
        }
        // Break the cycle between the function and its own copy.
        *poll = nullptr;
    };
    QTimer::singleShot(0, *poll);
}

QMessageBox* FindMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

std::pair<int, int> InkColumns(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    const QRgb background = image.pixel(0, 0);
    int first = -1, last = -1;
    // Going column by column from the left, the first ink sets first and each later column with
    // ink moves last. One differing pixel settles a column.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}
