#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Restores run parameter listeners and build engines on the message thread; the test thread is it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
