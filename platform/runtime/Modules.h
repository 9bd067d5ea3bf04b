#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

// Module start-up and exit, in a fixed order: the order of registration. Each start-up work runs
// once; the work at exit runs in reverse. When a start-up work fails, the modules started so
// far (the failing one included) are wound down in reverse, run-time error 217 is reported with
// the failure's address (on standard error, and in a box titled "Error" where a display is
// present), and the process ends with exit code 217. The address is that of the failing
// start-up routine's code, as an offset into the program image (like the fixed image base of
// Windows programs), so that a debugger or addr2line can name it.
namespace Modules {

void Register(std::string name, std::function<void()> startup, std::function<void()> exit = {});

namespace detail {
void RegisterAt(std::string name, std::function<void()> startup, std::function<void()> exit,
                const void* code);

// The entry of a plain function or of a lambda's body; null for a callable with no single one.
template <class F> const void* CodeAddress(const F& work) {
    if constexpr (std::is_pointer_v<F>) {
        return reinterpret_cast<const void*>(work);
    } else if constexpr (requires { &F::operator(); }) {
        // A pointer to a non-virtual member function starts with the code address (Itanium
        // C++ ABI, the one of every Linux compiler).
        auto member = &F::operator();
        const void* code = nullptr;
        static_assert(sizeof member >= sizeof code);
        std::memcpy(&code, &member, sizeof code);
        return code;
    } else {
        return nullptr;
    }
}
} // namespace detail

// A start-up work given as a function or lambda: registered with its code's address.
template <class F>
requires(!std::is_same_v<std::decay_t<F>, std::function<void()>> &&
         std::is_invocable_r_v<void, F&>) void Register(std::string name, F startup,
                                                        std::function<void()> exit = {}) {
    const void* code = detail::CodeAddress(startup);
    detail::RegisterAt(std::move(name), std::function<void()>(std::move(startup)), std::move(exit),
                       code);
}

bool IsRegistered(std::string_view name);
// Starts every module not started yet; a failure does not return (run-time error 217).
void Startup();
// Runs the exit work of the started modules in reverse, each once. All of it runs even when
// one fails; the first failure is raised afterwards.
void Shutdown();
// The forms layer installs the box; without it only standard error hears of the failure.
void SetRuntimeErrorBox(std::function<void(const std::string& text)> box);
// Shows text in that box, where one is installed: for a start-up work whose failure the user
// must read about before run-time error 217 ends the program.
void ShowErrorBox(const std::string& text);
// Forgets every registration (tests).
void Reset();

} // namespace Modules
