// The one place where the CLAP adapter meets the plug-in's processor. Everything else in
// source/clap speaks CLAP and the parameter table; when the chain gets a class of its own, this
// file is what changes.
//
// Threads, as CLAP names them:
//  - main thread (the host's): construction, prepare, release, save, load, createEditor;
//  - audio thread (the host's): process, and setParameter from process() or an active flush();
//  - JUCE's message thread (ours, platform/OwnMessageThread.h): the editor, whose changes reach
//    the EditListener there; and destruction, see ~ProcessorLink.
// setParameter and getParameter may be called on any thread.
#pragma once

#include "ClapParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class TarnhollowAudioProcessor;

namespace tarnhollow::clap
{
class ProcessorLink final : private juce::AudioProcessorParameter::Listener
{
public:
    /** Told of what the user does in the editor: never of the changes made through this link. */
    struct EditListener
    {
        virtual ~EditListener() = default;
        virtual void parameterEdited (int index, double value) = 0;
        virtual void gestureChanged (int index, bool starting) = 0;
    };

    explicit ProcessorLink (EditListener& listener);

    /** Call on JUCE's message thread: the processor's parameter state runs a timer there, and
        JUCE 8 reads a timer's period without a lock when it stops it. */
    ~ProcessorLink() override;

    //==============================================================================================
    /** A host's value (already limited, see limitValue) for the parameter at index. */
    void setParameter (int index, double value) noexcept;
    double getParameter (int index) const noexcept;

    //==============================================================================================
    void prepare (double sampleRate, int maxBlock);
    void release();

    /** Runs the chain in place over two channels of numSamples (any length: longer blocks are
        split inside). Offline (an export), a change of space or length is built in the block that
        brings it, so two renders are identical; in real time the request service builds it. */
    void process (float* const* channels, int numSamples, bool offline) noexcept;

    /** The processor's saved state: the block the VST3 component state begins with. */
    juce::MemoryBlock save();

    /** Restores a block saved by any format's state (the VST3's component state too: what follows
        the processor's block is JUCE's VST3 bypass, which is the host's business here). False when
        the block is none of ours. */
    bool load (const void* data, size_t size);

    double tailSeconds() const;

    /** A new editor on the processor, for JUCE's message thread. */
    std::unique_ptr<juce::AudioProcessorEditor> createEditor();

private:
    void parameterValueChanged (int index, float normalised) override;
    void parameterGestureChanged (int index, bool starting) override;

    EditListener& editListener;
    std::unique_ptr<TarnhollowAudioProcessor> processor;
    std::array<juce::RangedAudioParameter*, numParameters> parameters {};
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE (ProcessorLink)
};
} // namespace tarnhollow::clap
