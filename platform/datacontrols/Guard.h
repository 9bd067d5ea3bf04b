#pragma once

#include <exception>
#include <functional>

// Runs work that reaches into a dataset from a widget event. Whatever it raises goes to the
// application's error box instead of unwinding through Qt; true when it ran to its end.
bool RunGuarded(const std::function<void()>& work);

// Shows a failure caught where no box may open at once (while painting), as soon as the event
// loop comes round.
void ReportLater(std::exception_ptr failure);
