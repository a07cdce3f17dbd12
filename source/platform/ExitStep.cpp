#include "ExitStep.h"

#include <atomic>

// The C++ runtime's registration of an exit function with the module it belongs to; the module's
// own handle is given by the compiler's start files.
extern "C" int __cxa_atexit (void (*function) (void*), void* argument, void* module);
extern "C" void* __dso_handle;

namespace tarnhollow
{
namespace
{
// Constant-initialised and trivially destructible: there at exit, whatever else is gone.
std::atomic<void (*)()> registeredStep { nullptr };

void runRegisteredStep (void*)
{
    if (auto* step = registeredStep.exchange (nullptr))
        step();
}
} // namespace

void runAtExitBeforeStatics (void (*step)())
{
    void (*none)() = nullptr;

    // Tied to this module, so it runs at exit or at dlclose among the module's own exit functions,
    // never after the module is gone. Not std::atexit: the sanitizers' interceptors register that
    // with no module, to run at the program's exit, by when the module may have been unloaded.
    if (registeredStep.compare_exchange_strong (none, step))
        __cxa_atexit (&runRegisteredStep, nullptr, &__dso_handle);
}
} // namespace tarnhollow
