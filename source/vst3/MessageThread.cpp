#include "MessageThread.h"
#include "platform/ExitStep.h"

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

namespace
{
/** At exit, with instances the host never released: JUCE's timer thread (started by any editor)
    runs until JUCE shuts down and locks a static of JUCE's, destroyed among the module's statics.
    Deleting JUCE's shut-down objects stops it (and takes the desktop with it), which is only done
    on the message thread, where nothing of JUCE can be running at the same time: hosts call exit()
    from their UI thread, which is JUCE's message thread once an editor has been shown. Nothing is
    done from another thread, or when JUCE is already down. */
void deleteJuceObjectsOnTheMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        juce::DeletedAtShutdown::deleteAll();
}
} // namespace

void stopJuceThreadsAtExit()
{
    runAtExitBeforeStatics (&deleteJuceObjectsOnTheMessageThread);
}
} // namespace tarnhollow::vst3
