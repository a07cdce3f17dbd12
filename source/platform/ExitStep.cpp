#include "ExitStep.h"

#include <atomic>
#include <cstdlib>

namespace tarnhollow
{
namespace
{
// Constant-initialised and trivially destructible: there at exit, whatever else is gone.
std::atomic<void (*)()> registeredStep { nullptr };

void runRegisteredStep()
{
    if (auto* step = registeredStep.exchange (nullptr))
        step();
}
} // namespace

void runAtExitBeforeStatics (void (*step)())
{
    void (*none)() = nullptr;

    // atexit called from a shared object is tied to that object (__dso_handle): it runs at exit,
    // or at dlclose, among the module's own exit functions.
    if (registeredStep.compare_exchange_strong (none, step))
        std::atexit (&runRegisteredStep);
}
} // namespace tarnhollow
