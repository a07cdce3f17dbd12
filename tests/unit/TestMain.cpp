#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The processor needs a message thread (parameter listeners, the engines' background queues);
// the test thread is it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
