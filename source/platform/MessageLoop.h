// One turn of JUCE's Linux message loop, for threads of our own that serve as JUCE's message thread
// (the LV2 plug-in's, the test hosts'). JUCE's public timed loop is compiled out with modal loops
// off, so this is the step JUCE's own plug-in clients run. JUCE 7 declares it in namespace juce;
// JUCE 8 moved it into juce::detail. And the name JUCE gives its timer thread, which JUCE 8 made too
// long for Linux.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <pthread.h>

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

/** JUCE 8 names its timer thread "JUCE v8.x.y: Timer", longer than the 15 characters Linux keeps,
    so the name is refused and the thread goes by the name of the thread that started it: a
    message thread of ours, which then shows twice in a host's thread list. Held on such a message
    thread before anything else starts a timer, this starts JUCE's timer thread under a name of
    its own and keeps it (JUCE 8 ends the thread with the last timer object). JUCE 7 names the
    thread itself; there this changes nothing. */
class NamedTimerThread : private juce::Timer
{
public:
    NamedTimerThread()
    {
        char ownName[16] = {};
        pthread_getname_np (pthread_self(), ownName, sizeof (ownName));
        pthread_setname_np (pthread_self(), "JUCE Timer");
        startTimer (60 * 1000);
        stopTimer();
        pthread_setname_np (pthread_self(), ownName);
    }

private:
    void timerCallback() override {}
};
} // namespace tarnhollow
