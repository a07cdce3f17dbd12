#include "ImpulseShaping.h"
#include "PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int scratchReserveSamples = 2048;
constexpr double maxPreDelaySeconds = 0.5;
constexpr float lengthChangeThreshold = 0.001f;
constexpr double fallbackSampleRate = 44100.0;
// Just under +24 dBFS. Input and output gains at their tops lift a full-scale input some 48 dB on
// the dry path alone; whatever the settings, nothing louder than this leaves the plug-in.
constexpr float outputCeiling = 15.84f;

/** A NaN or infinity from an upstream plug-in would otherwise live on for seconds in the delay
    line, the filters and the engines' overlap buffers; treat it as silence. */
void silenceNonFinite (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = block.getWritePointer (ch);

        // A comparison rather than a branch, so the loop vectorises; NaN fails it too.
        for (int i = 0; i < numSamples; ++i)
            x[i] = std::abs (x[i]) <= std::numeric_limits<float>::max() ? x[i] : 0.0f;
    }
}
} // namespace

//==================================================================================================
void TarnhollowAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int numOutputs = getTotalNumOutputChannels();

    // A host that reports no usable rate or block size still gets a working chain.
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        sampleRate = fallbackSampleRate;
    samplesPerBlock = juce::jmax (1, samplesPerBlock);

    // Engines built for the old rate and block size must not reach blocks they were not prepared
    // for: a build under way is waited for and dropped with every other engine.
    prepared = false;
    handOver.release();
    noteMessageThread();

    {
        const juce::SpinLock::ScopedLockType lock (specLock);
        spec = { sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numOutputs };
    }

    // Build with the length the parameters hold now (a restored project's, say), and start the
    // block-to-block comparison from it, so the first block does not ask for the same engine again.
    const float fraction = values.length->load (std::memory_order_relaxed) * 0.01f;
    lengthFraction.store (fraction, std::memory_order_relaxed);
    lastLengthFraction = (double) fraction;

    // A request recorded before now (a restore, automation while stopped) is served here, at once:
    // the space it names is the one built, and nothing is left for the background to redo.
    int index = handOver.takeRequest();
    if (SpaceCatalogue::irEntry (index) == nullptr)
        index = (int) values.space->load (std::memory_order_relaxed);

    auto first = loadIRSync (index);
    const bool built = first != nullptr;

    if (built)
        loadedSpace = index;

    handOver.prepare (std::move (first), sampleRate);

    // Even without an engine the chain must be able to run (dry signal only), so gains, delay
    // line, lo-fi stage and scratch memory are always prepared.
    const double rampSeconds = 2.0 * samplesPerBlock / sampleRate;
    inputGain.reset (sampleRate, rampSeconds);
    outputGain.reset (sampleRate, rampSeconds);

    preDelayLine.prepare ((int) (maxPreDelaySeconds * sampleRate + 0.5));

    const auto seed = juce::Random::getSystemRandom().nextInt64();
    noiseL.setSeed (seed);
    noiseR.setSeed (seed);
    designLofiFilter (lofiFilter, sampleRate);

    for (int ch = 0; ch < 2; ++ch)
    {
        holdValue[ch] = 0.0f;
        holdCounter[ch] = 0;
    }

    // The engines take blocks of any length; the scratch buffers set the longest chunk, and a
    // longer host block is split into chunks of it.
    chunkCapacity = juce::jmax (samplesPerBlock, scratchReserveSamples);
    resizeScratch (numOutputs, chunkCapacity);

    prepared = built;
}

void TarnhollowAudioProcessor::releaseResources()
{
    prepared = false;
    handOver.release();
}

void TarnhollowAudioProcessor::resizeScratch (int numChannels, int numSamples)
{
    for (auto* buffer : { &dryBuffer, &lofiBuffer, &wetA, &wetB })
        if (buffer->getNumChannels() != numChannels || buffer->getNumSamples() != numSamples)
            buffer->setSize (numChannels, numSamples, false, false, true);
}

//==================================================================================================
void TarnhollowAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    const int n = buffer.getNumSamples();

    for (int ch = totalIn; ch < juce::jmin (totalOut, buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, n);

    // Nothing to run on before the first prepareToPlay: the input passes through untouched.
    if (n <= 0 || chunkCapacity <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    const int N = juce::jmin (totalOut, buffer.getNumChannels(), dryBuffer.getNumChannels());

    if (N == 2 && totalIn == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    // A block longer than the host announced is split rather than met by growing buffers and
    // engines, which would allocate and free on the audio thread.
    for (int done = 0; done < n;)
    {
        const int length = juce::jmin (n - done, chunkCapacity);
        float* channels[2] = { buffer.getWritePointer (0, done), N > 1 ? buffer.getWritePointer (1, done) : nullptr };
        juce::AudioBuffer<float> chunk (channels, N, length);
        processChunk (chunk, N, length);
        done += length;
    }
}

void TarnhollowAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int N, int n)
{
    resizeScratch (N, n);

    silenceNonFinite (buffer, N, n);

    // Every parameter is read once, at the block boundary.
    auto read = [] (const std::atomic<float>* value) { return value->load (std::memory_order_relaxed); };
    const float input = read (values.input);
    const float output = read (values.output);
    const float reverbMix = read (values.reverb) * 0.01f;
    const float lofiMix = read (values.lofi) * 0.01f;
    const float preampDb = read (values.preamp);
    const float noiseAmount = read (values.noise) * 0.01f;
    const float preDelayMs = read (values.predelay);
    const float flutterAmount = read (values.flutter) * 0.01f;
    const float length = read (values.length);
    const float space = read (values.space);
    const float width = read (values.width) * 0.01f;

    inputGain.setTargetValue (juce::Decibels::decibelsToGain (input));
    outputGain.setTargetValue (juce::Decibels::decibelsToGain (output));

    // A moved "length" asks for the current space again, built with the new length.
    const float fraction = length * 0.01f;
    lengthFraction.store (fraction, std::memory_order_relaxed);

    if (std::abs ((double) fraction - lastLengthFraction) > (double) lengthChangeThreshold)
        handOver.request ((int) space);

    lastLengthFraction = (double) fraction;

    // Rendering offline (an export, a bounce), a change of space or length is built here and heard
    // from this block on, the same on every run: the host waits for us, and a background build would
    // land wherever the machine's speed put it.
    if (isNonRealtime())
        handOver.serveNow();

    const float blockGain = inputGain.getTargetValue();
    auto* const* x = buffer.getArrayOfWritePointers();
    auto* const* dry = dryBuffer.getArrayOfWritePointers();

    // The block gain; the dry signal keeps a copy.
    for (int ch = 0; ch < N; ++ch)
        for (int i = 0; i < n; ++i)
        {
            x[ch][i] *= blockGain;
            dry[ch][i] = x[ch][i];
        }

    // Pre-delay with flutter. The processed path carries the input gain twice: the block gain
    // above and the ramped gain here.
    {
        const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : spec.sampleRate;
        const auto flutter = flutterForBlock (flutterAmount, (float) sampleRate);

        // wetA and wetB are free until the engines run: they hold the gains and the delays.
        float* delays = wetB.getWritePointer (0);
        flutterDelaySamples (flutterPhase, flutter, preDelayMs * 0.001f, sampleRate, delays, n);

        float* gains = nullptr;
        if (inputGain.isSmoothing())
        {
            gains = wetA.getWritePointer (0);
            for (int i = 0; i < n; ++i)
                gains[i] = inputGain.getNextValue();
        }

        if (flutter.depth == 0.0f)
            preDelayLine.processSteady (x, N, n, delays, gains, inputGain.getTargetValue());
        else
            preDelayLine.process (x, N, n, delays, gains, inputGain.getTargetValue());
    }

    applyPreamp (buffer, N, n, preampDb);

    // At a lo-fi share of zero the block is its own mix: the stage stands still, and starts again
    // as prepared (nothing held, the filter at rest) when the share comes back.
    if (lofiMix > 0.0f)
    {
        if (lofiFilter.idle)
            restartLofi (lofiFilter, holdValue, holdCounter);

        runLofiPathAndMix (buffer, lofiBuffer, N, n, holdValue, holdCounter, lofiFilter, bitCrusher, lofiMix);
    }
    else
    {
        lofiFilter.idle = true;
    }

    handOver.process (buffer.getArrayOfReadPointers(), N, n, wetA, wetB);

    // Width on the wet signal, then the wet/dry mix, in one pass.
    const auto* const* wet = wetA.getArrayOfReadPointers();
    const float dryShare = 1.0f - reverbMix;

    if (N == 2)
    {
        for (int i = 0; i < n; ++i)
        {
            const float mid = (wet[0][i] + wet[1][i]) * 0.5f;
            const float side = (wet[0][i] - wet[1][i]) * 0.5f * width;
            x[0][i] = (mid + side) * reverbMix + dry[0][i] * dryShare;
            x[1][i] = (mid - side) * reverbMix + dry[1][i] * dryShare;
        }
    }
    else
    {
        for (int ch = 0; ch < N; ++ch)
            for (int i = 0; i < n; ++i)
                x[ch][i] = wet[ch][i] * reverbMix + dry[ch][i] * dryShare;
    }

    addNoise (buffer, N, n, noiseAmount, noiseL, noiseR);

    // The output gain, ramped only while it moves.
    if (outputGain.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = outputGain.getNextValue();

            for (int ch = 0; ch < N; ++ch)
                x[ch][i] = juce::jlimit (-outputCeiling, outputCeiling, x[ch][i] * g);
        }
    }
    else
    {
        const float g = outputGain.getTargetValue();

        for (int ch = 0; ch < N; ++ch)
            for (int i = 0; i < n; ++i)
                x[ch][i] = std::min (outputCeiling, std::max (-outputCeiling, x[ch][i] * g));
    }
}
