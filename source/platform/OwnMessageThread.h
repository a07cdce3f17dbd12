#pragma once

#include "platform/ExitStep.h"
#include "platform/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

namespace tarnhollow
{
/** A JUCE message thread of our own, for plug-in formats whose hosts give JUCE no run loop (LV2,
    CLAP): shared through a SharedResourcePointer by every plug-in instance and every editor in
    the module (one module, one JUCE, so one of these at a time). The host's threads never become
    JUCE's message thread: parameter changes from any host thread take the queued route, no host
    thread ever decodes a response while it is expected to run audio, and the DSP side does not
    depend on a host calling a UI's idle() to get its messages handled.

    Format names the thread: Format::messageThreadName, at most 15 characters (Linux keeps that
    many of a thread's name, or none).

    JUCE lives exactly as long as this thread and is set up and shut down on it, so what JUCE
    deletes at shutdown (the X connection, the desktop, the image cache and its timer) goes on the
    thread that used it, never on whichever host thread happened to release the last instance.

    A host that exits with instances it never released leaves this thread running while the C
    library destroys the module's statics; the exit step stops it first, and JUCE then shuts down
    here as it would have with the last instance. */
template <typename Format>
class OwnMessageThread : private juce::Thread
{
    static_assert (std::char_traits<char>::length (Format::messageThreadName) <= 15, "Linux would drop the name");

public:
    OwnMessageThread() : juce::Thread (Format::messageThreadName)
    {
        if (! startThread())
            throw std::runtime_error ("no message thread");

        started.wait (-1);
        running = this;
        runAtExitBeforeStatics (&OwnMessageThread::stopAtExit);
    }

    ~OwnMessageThread() override
    {
        running = nullptr;
        signalThreadShouldExit();
        stopThread (-1);
    }

private:
    /** At exit: a thread that does not end in time (a message stuck in a host callback) is left
        as it is rather than waited for. */
    static void stopAtExit()
    {
        if (auto* thread = running.load())
        {
            thread->signalThreadShouldExit();
            thread->waitForThreadToExit (5000);
        }
    }

    // Constant-initialised and trivially destructible: readable at exit.
    inline static std::atomic<OwnMessageThread*> running { nullptr };

    void run() override
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        const NamedTimerThread timerThread;
        started.signal();

        while (! threadShouldExit())
            if (! dispatchNextMessage())
                juce::Thread::sleep (2);
    }

    juce::WaitableEvent started;
};
/** Runs fn on JUCE's message thread and returns once it has run; false when it could not. */
inline bool onMessageThread (const std::function<void()>& fn)
{
    auto* messageManager = juce::MessageManager::getInstance();

    if (messageManager->isThisTheMessageThread())
    {
        fn();
        return true;
    }

    juce::WaitableEvent done;
    bool succeeded = false;

    const bool posted = juce::MessageManager::callAsync ([&]
    {
        try
        {
            fn();
            succeeded = true;
        }
        catch (...)
        {
        }

        done.signal();
    });

    if (! posted)
        return false;

    done.wait (-1);
    return succeeded;
}
} // namespace tarnhollow
