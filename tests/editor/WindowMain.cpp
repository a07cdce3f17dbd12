/*
 * Runs the tests inside a JUCE GUI scope, which closes before the X error count is read, so errors
 * during shutdown are reported too.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "XErrors.h"

#include <cstdio>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    XErrors::install();
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (XErrors::count > 0)
        std::fprintf (stderr, "%d X errors ignored (a bare X server refuses some window-manager atoms)\n", XErrors::count.load());

    return result;
}
