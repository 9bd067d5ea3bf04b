#include "Modules.h"

#include "ImageOffset.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

namespace {

struct Module {
    std::string name;
    std::function<void()> startup;
    std::function<void()> exit;
    const void* code = nullptr;
};

struct State {
    std::recursive_mutex mutex;
    std::vector<Module> modules;
    // Modules [0, started) have begun their start-up work; their exit work is owed.
    std::size_t started = 0;
    std::function<void(const std::string&)> box;
};

// Built on first use: modules may register from static initialisers of other files.
State& state() {
    static State s;
    return s;
}

// Without the routine's own code address, the run-time library's start-up loop stands for it.
std::uint32_t failureAddress(const Module& module) {
    return ImageOffset(module.code ? module.code
                                   : reinterpret_cast<const void*>(&Modules::Startup));
}

// Runs the exit work of modules [0, count) in reverse. Every one runs even when an earlier one
// fails; the first failure is returned.
std::exception_ptr windDown(State& s, std::size_t count) {
    std::exception_ptr first;
    while (count > 0) {
        --count;
        s.started = count;
        std::function<void()> work = s.modules[count].exit;
        if (!work)
            continue;
        try {
            work();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    return first;
}

[[noreturn]] void runtimeError217(std::uint32_t address) {
    char text[64];
    std::snprintf(text, sizeof text, "Runtime error 217 at %08X", static_cast<unsigned>(address));
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    // Shown or not, the process ends: standard error already has the report.
    Modules::ShowErrorBox(text);
    std::fflush(nullptr);
    std::_Exit(217);
}

} // namespace

namespace Modules {

void Register(std::string name, std::function<void()> startup, std::function<void()> exit) {
    const void* code = nullptr;
    if (auto* fn = startup.target<void (*)()>())
        code = reinterpret_cast<const void*>(*fn);
    detail::RegisterAt(std::move(name), std::move(startup), std::move(exit), code);
}

void detail::RegisterAt(std::string name, std::function<void()> startup, std::function<void()> exit,
                        const void* code) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.modules.push_back({std::move(name), std::move(startup), std::move(exit), code});
}

bool IsRegistered(std::string_view name) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (const Module& m : s.modules)
        if (m.name == name)
            return true;
    return false;
}

void Startup() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // By index: a start-up work may register further modules, which then start in turn.
    while (s.started < s.modules.size()) {
        std::size_t index = s.started++;
        std::function<void()> work = s.modules[index].startup;
        if (!work)
            continue;
        try {
            work();
        } catch (...) {
            std::uint32_t address = failureAddress(s.modules[index]);
            windDown(s, s.started);
            runtimeError217(address);
        }
    }
}

void Shutdown() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (std::exception_ptr failure = windDown(s, s.started))
        std::rethrow_exception(failure);
}

void SetRuntimeErrorBox(std::function<void(const std::string& text)> box) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.box = std::move(box);
}

void ShowErrorBox(const std::string& text) {
    std::function<void(const std::string&)> box;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        box = s.box;
    }
    if (!box)
        return;
    try {
        box(text);
    } catch (...) {
        // A box that cannot be shown leaves the caller's failure to end the program.
    }
}

void Reset() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.modules.clear();
    s.started = 0;
}

} // namespace Modules
