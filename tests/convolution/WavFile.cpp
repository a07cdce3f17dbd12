#include "WavFile.h"

#include "ResponsePreparation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

#ifndef TARNHOLLOW_SOURCE_DIR
#error "TARNHOLLOW_SOURCE_DIR must name the source tree"
#endif

namespace tarnhollow::testing
{

namespace
{
std::uint32_t le (const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
} // namespace

WavFile readWav (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (!in)
        throw std::runtime_error ("cannot open " + path);

    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error ("not a WAV file: " + path);

    int format = 0, numChannels = 0, bits = 0;
    WavFile wav;
    size_t at = 12;

    while (at + 8 <= bytes.size())
    {
        const auto* chunk = bytes.data() + at;
        const auto size = (size_t)le (chunk + 4, 4);
        const auto* body = chunk + 8;

        if (at + 8 + size > bytes.size())
            throw std::runtime_error ("truncated chunk in " + path);

        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            format = (int)le (body, 2);
            numChannels = (int)le (body + 2, 2);
            wav.sampleRate = (int)le (body + 4, 4);
            bits = (int)le (body + 14, 2);

            if (format == 0xfffe && size >= 26)
                format = (int)le (body + 24, 2);
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (numChannels <= 0 || !((format == 1 && (bits == 16 || bits == 24 || bits == 32)) || (format == 3 && bits == 32)))
                throw std::runtime_error ("unsupported WAV encoding in " + path);

            const int frameBytes = numChannels * bits / 8;
            const auto frames = size / (size_t)frameBytes;
            wav.channels.assign ((size_t)numChannels, std::vector<float> (frames));
            const double scale = std::ldexp (1.0, -(bits - 1));

            for (size_t f = 0; f < frames; ++f)
            {
                for (int c = 0; c < numChannels; ++c)
                {
                    const auto* s = body + f * (size_t)frameBytes + (size_t)(c * bits / 8);
                    float value;

                    if (format == 3)
                    {
                        std::uint32_t raw = le (s, 4);
                        std::memcpy (&value, &raw, 4);
                    }
                    else
                    {
                        // Sign-extend from the top byte of the sample.
                        auto raw = (std::int32_t) (le (s, bits / 8) << (32 - bits));
                        value = (float)((double)(raw >> (32 - bits)) * scale);
                    }

                    wav.channels[(size_t)c][f] = value;
                }
            }

            return wav;
        }

        at += 8 + size + (size & 1);
    }

    throw std::runtime_error ("no data in " + path);
}

void normalisePeak (std::vector<std::vector<float>>& channels)
{
    float peak = 0.0f;
    for (const auto& c : channels)
        for (auto x : c)
            peak = std::max (peak, std::abs (x));

    if (!(peak > 0.0f))
        return;

    float gain = 1.0f / peak;
    for (int attempt = 0; attempt < 4 && peak * gain != 1.0f; ++attempt)
        gain = std::nextafter (gain, peak * gain < 1.0f ? std::numeric_limits<float>::max() : 0.0f);

    for (auto& c : channels)
        for (auto& x : c)
            x *= gain;
}

std::vector<std::string> impulseNames()
{
    std::vector<std::string> names;
    const std::string folder = std::string (TARNHOLLOW_SOURCE_DIR) + "/resources/impulses";

    if (auto* dir = opendir (folder.c_str()))
    {
        while (auto* entry = readdir (dir))
        {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare (name.size() - 4, 4, ".wav") == 0)
                names.push_back (name.substr (0, name.size() - 4));
        }
        closedir (dir);
    }

    std::sort (names.begin(), names.end());
    return names;
}

std::string impulsePath (const std::string& name)
{
    return std::string (TARNHOLLOW_SOURCE_DIR) + "/resources/impulses/" + name + ".wav";
}

std::vector<std::vector<float>> engineResponse (const std::string& name)
{
    auto wav = readWav (impulsePath (name));
    normalisePeak (wav.channels);

    std::vector<const float*> pointers;
    for (const auto& c : wav.channels)
        pointers.push_back (c.data());

    return convolution::prepareLikeJuceConvolution (pointers.data(), (int)pointers.size(), wav.length()).channels;
}

} // namespace tarnhollow::testing
