// A step the C library runs when the program exits, or when the module is unloaded, before it
// destroys the module's static objects.
//
// Why: JUCE keeps threads of its own in a plug-in (its message thread, its timer thread) for as long
// as any instance lives, and a host may call exit() with instances it never released, some still
// playing. Static objects (JUCE's timer lock among them) are destroyed at exit in the reverse order
// of their making; a step registered after the module's statics were made runs before any of them
// is destroyed, and stops those threads while everything they use is still there.
#pragma once

namespace tarnhollow
{
/** Registers step once for the module (later calls change nothing); call it once JUCE is up, from
    the first instance's making, so that JUCE's own statics made by then are still there when it
    runs. The step itself must do nothing when JUCE has already been shut down. */
void runAtExitBeforeStatics (void (*step)());
} // namespace tarnhollow
