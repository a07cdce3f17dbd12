#include "Yardstick.h"
#include "ZitaThreads.h"

#include "ImpulseShaping.h"
#include "SpaceCatalogue.h"

#include <zita-convolver.h>

#include <stdexcept>

struct ZitaYardstick::Impl
{
    Convproc conv;
    zitaThreads::LevelThreads levelThreads;
};

ZitaYardstick::ZitaYardstick (const juce::AudioBuffer<float>& response, int blockSize)
    : impl (std::make_unique<Impl>())
{
    const auto partition = (uint32_t) juce::jmax ((int) Convproc::MINPART, blockSize);

    // Partitions no longer than the response: zita misbehaves with a largest partition far beyond it.
    const auto largest = (uint32_t) juce::jlimit ((int) partition, (int) Convproc::MAXPART,
                                                  juce::nextPowerOfTwo (response.getNumSamples()));

    if (impl->conv.configure (2, 2, (uint32_t) response.getNumSamples(), (uint32_t) blockSize,
                              partition, largest, 0.5f) != 0)
        throw std::runtime_error ("zita-convolver refused the configuration");

    for (int ch = 0; ch < 2; ++ch)
    {
        const int source = juce::jmin (ch, response.getNumChannels() - 1);
        impl->conv.impdata_create ((uint32_t) ch, (uint32_t) ch, 1,
                                   const_cast<float*> (response.getReadPointer (source)), 0,
                                   response.getNumSamples());
    }

    impl->levelThreads.start (impl->conv);
}

ZitaYardstick::~ZitaYardstick()
{
    impl->levelThreads.stop (impl->conv);
}

void ZitaYardstick::process (float* const* channels, int numSamples)
{
    for (int ch = 0; ch < 2; ++ch)
        std::copy (channels[ch], channels[ch] + numSamples, impl->conv.inpdata ((uint32_t) ch));

    impl->conv.process (true);

    for (int ch = 0; ch < 2; ++ch)
        std::copy (impl->conv.outdata ((uint32_t) ch), impl->conv.outdata ((uint32_t) ch) + numSamples, channels[ch]);
}

juce::AudioBuffer<float> shapedResponse (int space)
{
    const auto* entry = SpaceCatalogue::irEntry (space);
    auto response = *readImpulse (entry->data, (size_t) entry->size);
    shapeImpulseToLength (response, 1.0f);
    normalisePeak (response);
    return response;
}
