// JUCE's plug-in message thread is declared with juce_gui_basics' X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "MessageThread.h"
#include "platform/ExitStep.h"
#include "platform/PluginMessageThread.h"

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
/** At exit, with instances the host never released: JUCE's timer thread (which every instance's
    parameter state starts) runs until JUCE shuts down and locks a static of JUCE's that is
    destroyed among the module's statics. Deleting JUCE's shut-down objects stops it, which is only
    done when nothing of JUCE can run meanwhile: on the message thread itself (a host that exits
    from its UI thread once an editor was shown), or once JUCE's own plug-in message thread, when it
    is the message thread, has been stopped. A thread that does not stop in time (a message stuck
    in a host callback) is left as it is, and so is the rest. Nothing is done when JUCE is down. */
void stopJuceThreads()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
        return;

    bool nothingDispatches = messageManager->isThisTheMessageThread();

    if (! nothingDispatches)
    {
        withJucePluginMessageThread ([&] (juce::Thread& thread)
        {
            if (thread.isThreadRunning() && thread.getThreadId() == messageManager->getCurrentMessageThread())
            {
                thread.signalThreadShouldExit();
                nothingDispatches = thread.waitForThreadToExit (5000);
            }
        });
    }

    if (nothingDispatches)
        juce::DeletedAtShutdown::deleteAll();
}
} // namespace

void stopJuceThreadsAtExit()
{
    runAtExitBeforeStatics (&stopJuceThreads);
}
} // namespace tarnhollow::vst3
