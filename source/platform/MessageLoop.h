// One turn of JUCE's Linux message loop, for threads of our own that serve as JUCE's message thread
// (the LV2 plug-in's, the test hosts'). JUCE's public timed loop is compiled out with modal loops
// off, so this is the step JUCE's own plug-in clients run. JUCE 7 declares it in namespace juce;
// JUCE 8 moved it into juce::detail.
#pragma once

#include <juce_core/juce_core.h>

#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

namespace tarnhollow
{
/** Delivers one pending message; false when none was waiting. */
inline bool dispatchNextMessage()
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::detail::dispatchNextMessageOnSystemQueue (true);
#else
    return juce::dispatchNextMessageOnSystemQueue (true);
#endif
}
} // namespace tarnhollow
