#pragma once

#include <functional>
#include <string>
#include <string_view>

// Module start-up and exit, in a fixed order: the order of registration. Each start-up work runs
// once; the work at exit runs in reverse. When a start-up work fails, the modules started so
// far (the failing one included) are wound down in reverse, run-time error 217 is reported with
// the failure's address (on standard error, and in a box titled "Error" where a display is
// present), and the process ends with exit code 217.
namespace Modules {

void Register(std::string name, std::function<void()> startup, std::function<void()> exit = {});
bool IsRegistered(std::string_view name);
// Starts every module not started yet; a failure does not return (run-time error 217).
void Startup();
// Runs the exit work of the started modules in reverse, each once. All of it runs even when
// one fails; the first failure is raised afterwards.
void Shutdown();
// The forms layer installs the box; without it only standard error hears of the failure.
void SetRuntimeErrorBox(std::function<void(const std::string& text)> box);
// Forgets every registration (tests).
void Reset();

} // namespace Modules
