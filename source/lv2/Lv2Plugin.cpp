// The LV2 plug-in: the same processor as the VST3, driven through LV2 control and audio ports.
//
// JUCE 7's own LV2 client publishes parameters as patch messages on an atom port, which generic
// LV2 hosts and tools (lv2apply, hosts' generic panels, automation lanes bound to ports) cannot
// drive. Here every parameter is a plain control port named by its parameter ID.

#include "Lv2MessageThread.h"
#include "Lv2Ports.h"
#include "PluginProcessor.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** Reads the host's promise about run() lengths, if it made one. */
int maxBlockFromOptions (const LV2_Feature* const* features)
{
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;

    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
    {
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*f)->data);
        else if (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*> ((*f)->data);
    }

    if (map == nullptr || options == nullptr)
        return 0;

    const auto maxLength = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto nominalLength = map->map (map->handle, LV2_BUF_SIZE__nominalBlockLength);
    const auto atomInt = map->map (map->handle, "http://lv2plug.in/ns/ext/atom#Int");

    int maxBlock = 0, nominal = 0;

    for (auto* o = options; o->key != 0; ++o)
    {
        if (o->type != atomInt || o->size != sizeof (int32_t) || o->value == nullptr)
            continue;

        const auto value = *static_cast<const int32_t*> (o->value);

        if (o->key == maxLength)
            maxBlock = value;
        else if (o->key == nominalLength)
            nominal = value;
    }

    // Engines cost least prepared for the length the host will really use; longer runs are cut.
    return nominal > 0 ? nominal : maxBlock;
}

class Lv2Instance
{
public:
    Lv2Instance (double rate, int maxBlockFromHost)
        : sampleRate (rate),
          maxBlock (juce::jlimit (1, 8192, maxBlockFromHost > 0 ? maxBlockFromHost : Lv2Ports::fallbackMaxBlock))
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, maxBlock);

        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                hostParameters[(size_t) p->getParameterIndex()] = ranged;

        buffers.setSize (2, maxBlock);
    }

    ~Lv2Instance()
    {
        // With no message loop to take it (JUCE going down), it goes here.
        if (! Lv2Shared::onMessageThread ([this] { ownedProcessor.reset(); }))
            ownedProcessor.reset();
    }

    void connect (uint32_t port, void* data) noexcept
    {
        if (port < Lv2Ports::numControls)
            controls[port] = static_cast<const float*> (data);
        else if (port < Lv2Ports::firstAudioOutput)
            inputs[port - Lv2Ports::firstAudioInput] = static_cast<const float*> (data);
        else if (port < Lv2Ports::freewheelPort)
            outputs[port - Lv2Ports::firstAudioOutput] = static_cast<float*> (data);
        else if (port == Lv2Ports::freewheelPort)
            freewheel = static_cast<const float*> (data);
    }

    void activate()
    {
        // Hosts set their control values before activating; taking them now means the space the
        // host asked for is the one prepared (recorded as a request, which prepareToPlay takes and
        // builds at once, so offline renders never depend on how fast a background build is), and
        // no gain ramps from the defaults.
        applyControls();
        processor.prepareToPlay (sampleRate, maxBlock);
    }

    void deactivate()
    {
        processor.releaseResources();
    }

    void run (uint32_t numFrames) noexcept
    {
        // While the host free-wheels (an export) a change of space or length is built in the block
        // that brings it; in real time the processor's request service builds it.
        processor.setNonRealtime (freewheel != nullptr && *freewheel > 0.5f);

        applyControls();

        for (uint32_t done = 0; done < numFrames;)
        {
            const int n = (int) std::min<uint32_t> (numFrames - done, (uint32_t) maxBlock);
            processChunk ((int) done, n);
            done += (uint32_t) n;
        }
    }

private:
    void applyControls() noexcept
    {
        for (size_t i = 0; i < Lv2Ports::numControls; ++i)
        {
            if (controls[i] == nullptr || hostParameters[i] == nullptr)
                continue;

            const float value = *controls[i];

            // A non-finite value leaves the parameter where it is.
            if (value == lastControl[i] || ! std::isfinite (value))
                continue;

            lastControl[i] = value;
            auto* param = hostParameters[i];
            const auto& range = param->getNormalisableRange();
            const float normalised = param->convertTo0to1 (juce::jlimit (range.start, range.end, value));

            if (normalised != param->getValue())
                param->setValueNotifyingHost (normalised);
        }
    }

    void processChunk (int offset, int numSamples) noexcept
    {
        // Inputs are copied first: hosts may hand the same memory as input and output.
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* dest = buffers.getWritePointer (ch);

            if (inputs[(size_t) ch] != nullptr)
                std::memcpy (dest, inputs[(size_t) ch] + offset, sizeof (float) * (size_t) numSamples);
            else
                std::memset (dest, 0, sizeof (float) * (size_t) numSamples);
        }

        juce::AudioBuffer<float> block (buffers.getArrayOfWritePointers(), 2, numSamples);
        processor.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            if (outputs[(size_t) ch] != nullptr)
                std::memcpy (outputs[(size_t) ch] + offset, block.getReadPointer (ch), sizeof (float) * (size_t) numSamples);
    }

    static std::array<float, Lv2Ports::numControls> makeUnset() noexcept
    {
        std::array<float, Lv2Ports::numControls> values;
        values.fill (std::numeric_limits<float>::quiet_NaN());
        return values;
    }

    // First member, so it is the last to go: JUCE is set up before anything here needs it and shut
    // down after the rest has gone.
    juce::SharedResourcePointer<Lv2Shared::MessageThread> messageThread;

    const double sampleRate;
    const int maxBlock;

    // Made on the host's thread but destroyed on the message thread (~Lv2Instance): its parameter
    // state's timer runs there, and JUCE 8 reads a timer's period without a lock when it stops it.
    std::unique_ptr<TarnhollowAudioProcessor> ownedProcessor = std::make_unique<TarnhollowAudioProcessor>();
    TarnhollowAudioProcessor& processor = *ownedProcessor;
    std::array<juce::RangedAudioParameter*, Lv2Ports::numControls> hostParameters {};

    std::array<const float*, Lv2Ports::numControls> controls {};
    // NaN: the first value seen on each port is always taken.
    std::array<float, Lv2Ports::numControls> lastControl = makeUnset();
    const float* freewheel = nullptr;
    std::array<const float*, 2> inputs {};
    std::array<float*, 2> outputs {};

    juce::AudioBuffer<float> buffers;
    juce::MidiBuffer midi;
};

//==================================================================================================
LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    if (! (rate > 0.0 && std::isfinite (rate)))
        return nullptr;

    try
    {
        return new Lv2Instance (rate, maxBlockFromOptions (features));
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectPort (LV2_Handle h, uint32_t port, void* data) { static_cast<Lv2Instance*> (h)->connect (port, data); }
void activate (LV2_Handle h) { static_cast<Lv2Instance*> (h)->activate(); }
void run (LV2_Handle h, uint32_t numFrames) { static_cast<Lv2Instance*> (h)->run (numFrames); }
void deactivate (LV2_Handle h) { static_cast<Lv2Instance*> (h)->deactivate(); }
void cleanup (LV2_Handle h) { delete static_cast<Lv2Instance*> (h); }
const void* extensionData (const char*) { return nullptr; }

const LV2_Descriptor descriptor { Lv2Ports::pluginUri, instantiate, connectPort, activate, run,
                                  deactivate, cleanup, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
