#pragma once

#include <string>
#include <vector>

namespace tarnhollow::testing
{

/** A decoded WAV file: PCM 16, 24 or 32 bits or 32-bit float, scaled as JUCE's WAV reader scales
    them (integers divided by 2^(bits - 1)). */
struct WavFile
{
    int sampleRate = 0;
    std::vector<std::vector<float>> channels;

    int length() const noexcept { return channels.empty() ? 0 : (int)channels.front().size(); }
};

/** Throws std::runtime_error when the file is missing or not a WAV file this reads. */
WavFile readWav (const std::string& path);

/** The plug-in's own shaping before the engine sees a response at full length: every channel
    scaled by one gain so the loudest sample is exactly +-1 (ImpulseShaping's normalisePeak). */
void normalisePeak (std::vector<std::vector<float>>& channels);

/** The 30 spaces' files in resources/impulses, by name without ".wav", sorted. */
std::vector<std::string> impulseNames();
std::string impulsePath (const std::string& name);

/** A space's response as the engine would get it: read, peak-normalised, then prepared as
    juce::dsp::Convolution prepares it. */
std::vector<std::vector<float>> engineResponse (const std::string& name);

} // namespace tarnhollow::testing
