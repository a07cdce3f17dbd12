#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The editor and the processor need a message thread (attachments, timers, posted photo
// updates); the test thread is it. Nothing here opens a window, so no display is needed.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
