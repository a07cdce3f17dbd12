#pragma once

#include "ProcessorProbe.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

inline void setRaw (TarnhollowAudioProcessor& p, const char* id, float rawValue)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (rawValue));
}

inline float getRaw (TarnhollowAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/** Sets a parameter from a thread that is not the message thread, as host automation does. */
inline void setRawFromAudioThread (TarnhollowAudioProcessor& p, const char* id, float rawValue)
{
    std::thread ([&] { setRaw (p, id, rawValue); }).join();
}

inline void prepare (TarnhollowAudioProcessor& p, double rate, int block)
{
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}

inline void process (TarnhollowAudioProcessor& p, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
}

inline void processSilence (TarnhollowAudioProcessor& p, int numSamples, int blocks = 1)
{
    juce::AudioBuffer<float> block (p.getTotalNumOutputChannels(), numSamples);

    for (int b = 0; b < blocks; ++b)
    {
        block.clear();
        process (p, block);
    }
}

/** Waits (up to a time limit) until a condition holds, pumping nothing. */
inline bool waitFor (const std::function<bool()>& condition, int milliseconds = 10000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** Processes silence until an engine plays and any crossfade to it is over. */
inline bool settleEngine (TarnhollowAudioProcessor& p, int blockSize)
{
    TarnhollowProcessorProbe probe { p };
    const bool loaded = waitFor ([&]
    {
        processSilence (p, blockSize);
        return probe.current() != nullptr && ! probe.crossfading();
    });

    const int fadeSamples = (int) (EngineHandOver::crossfadeSeconds * p.getSampleRate()) + blockSize;
    processSilence (p, blockSize, fadeSamples / blockSize + 1);
    return loaded;
}

/** Waits until the hand-over's request service has taken every recorded request and finished
    building (a request made while unprepared waits for prepareToPlay, and times out here). */
inline bool waitForLoad (TarnhollowAudioProcessor& p, int milliseconds = 10000)
{
    auto& handOver = p.engineHandOver();
    return waitFor ([&] { return handOver.pendingRequest() < 0 && ! handOver.isLoading(); }, milliseconds);
}

/** How many requests the processor has recorded so far. */
inline std::uint32_t requestCount (TarnhollowAudioProcessor& p) { return p.engineHandOver().requestsRecorded(); }

/** The recorded space request, -1 if none. */
inline int requested (TarnhollowAudioProcessor& p) { return p.engineHandOver().pendingRequest(); }
