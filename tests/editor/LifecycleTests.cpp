// Opening and closing the editor over and over while the plug-in plays: the posted photo
// updates, the background loads and the attachments' pending updates must all cope
// with an editor that is gone. Built on its own so that it can run under a sanitizer alone.
#include "EditorFixture.h"

#include <atomic>

TEST (EditorLifecycle, FiftyOpenAndCloseCyclesWhileThePlugInPlaysAndThePhotoKeepsChanging)
{
    constexpr int blockSize = 256;
    auto processor = std::make_unique<TarnhollowAudioProcessor>();
    prepare (*processor, 48000.0, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksPlayed { 0 };

    // The host's audio thread, paced like one: plays, and automates the mix, now and then the
    // length (which queues a background load) and every 40 blocks the space, three changes in
    // one block (each posts a photo update from this thread).
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);

        for (int n = 1; ! stop; ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.2f * random.nextFloat() - 0.1f);

            processor->processBlock (buffer, midi);
            ++blocksPlayed;

            if (n % 40 == 0)
                for (int change = 0; change < 3; ++change)
                    setRaw (*processor, "space", (float) random.nextInt (SpaceCatalogue::numSpaces));
            if (n % 7 == 0)
                setRaw (*processor, "reverb", 100.0f * random.nextFloat());
            if (n % 150 == 0)
                setRaw (*processor, "length", 50.0f + 50.0f * random.nextFloat());

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    juce::Random random (2);

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        // Mostly short visits; every fifth one long enough for background loads to start.
        pumpFor (cycle % 5 == 0 ? 450 : random.nextInt (30));

        if (cycle % 3 == 0)
            editor->createComponentSnapshot (editor->getLocalBounds());

        // A choice made just before closing: its photo update is still queued when the editor
        // goes, and runs after it has gone.
        setRaw (*processor, "space", (float) ((cycle * 7) % SpaceCatalogue::numSpaces));

        const juce::Component::SafePointer<juce::Component> watch (editor.get());
        editor.reset();
        EXPECT_EQ (watch.getComponent(), nullptr);
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
    }

    stop = true;
    audio.join();

    pumpFor (300); // every update still queued meets a closed editor
    EXPECT_GT (blocksPlayed.load(), 100);

    processor->releaseResources();
}
