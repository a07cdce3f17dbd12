// The one piece of the VST3 front that needs JUCE: a message to JUCE's message thread, which is
// the host's UI thread once the host has given the plug-in its run loop, and JUCE's own plug-in
// message thread before that.
#include "HostCallGuard.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace tarnhollow::vst3
{
void postToMessageThread (void (*deliver) (void*), void (*drop) (void*), void* context)
{
    // Owned by the message, so the hold is given back when the message is destroyed, whether it
    // ran, was refused or was discarded unrun.
    struct Posted
    {
        Posted (void (*dropToUse) (void*), void* contextToUse) : drop (dropToUse), context (contextToUse) {}
        ~Posted() { drop (context); }
        Posted (const Posted&) = delete;
        Posted& operator= (const Posted&) = delete;

        void (*drop) (void*);
        void* context;
    };

    auto posted = std::make_shared<Posted> (drop, context);
    juce::MessageManager::callAsync ([deliver, posted] { deliver (posted->context); });
}
} // namespace tarnhollow::vst3
