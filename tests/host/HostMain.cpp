/*
 * Runs the GoogleTest suite with JUCE initialised for the whole run.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
