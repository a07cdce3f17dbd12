#include "FactoryPresets.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

namespace FactoryPresets
{
namespace
{
// Voiced from what each parameter does and checked on the test signal of tarnhollow-render
// (clicks, a chord, a noise burst; docs/presets.md has the figures): no preset clips it at 0 dB
// input, their peaks sit within a few dB of each other, and the reverb is never more than about
// 16 dB under the dry signal. The wet path comes out far quieter than the dry one for the same
// share (a normalised response spreads its energy over time, and the small objects ring in narrow
// bands), so rooms meant to sit behind a sound still need "reverb" near or above half; the
// degraded presets lean on it further, because the lo-fi path only colours the wet signal; where
// the dry share is small, "output" makes up the level. Every value is one the parameter holds
// exactly through its normalised form (not every whole number does: 15 % and 60 % do not), so
// what a host shows after loading a preset is what the table says; the build checks it.
// clang-format off
const std::vector<Preset> table {
    { "Small Vocal Room", "a close, boxy room that puts a dry vocal in a space without pushing it back",
      "Railway Car Interior",
      { { { "reverb", 46 }, { "lofi", 0 }, { "input", 0 }, { "predelay", 12 }, { "length", 60 },
          { "width", 70 }, { "preamp", 0 }, { "noise", 0 }, { "flutter", 0 }, { "output", 0 } } } },

    { "Lo-Fi Telephone", "a thin, crackly phone line for a voice in the next room or a radio call-in",
      "Tin Can Telephone",
      { { { "reverb", 90 }, { "lofi", 70 }, { "input", 0 }, { "predelay", 1 }, { "length", 100 },
          { "width", 0 }, { "preamp", 12 }, { "noise", 10 }, { "flutter", 10 }, { "output", 0 } } } },

    { "Tape-Worn Cathedral", "a long, bright hall heard off a stretched cassette: pads, choirs, slow guitars",
      "Glacier Cathedral",
      { { { "reverb", 55 }, { "lofi", 25 }, { "input", 0 }, { "predelay", 40 }, { "length", 100 },
          { "width", 100 }, { "preamp", 4 }, { "noise", 5 }, { "flutter", 45 }, { "output", 0 } } } },

    { "Tin-Can Slapback", "a single, metallic rockabilly slap a tenth of a second behind the voice or guitar",
      "Coffee Can Echo",
      { { { "reverb", 56 }, { "lofi", 16 }, { "input", 0 }, { "predelay", 96 }, { "length", 40 },
          { "width", 64 }, { "preamp", 6 }, { "noise", 0 }, { "flutter", 5 }, { "output", 0 } } } },

    { "Concrete Drum Smash", "a hard, driven corridor for room mics and drum buses that should hit back",
      "Concrete Stadium Tunnel",
      { { { "reverb", 35 }, { "lofi", 0 }, { "input", 0 }, { "predelay", 5 }, { "length", 50 },
          { "width", 100 }, { "preamp", 18 }, { "noise", 0 }, { "flutter", 0 }, { "output", -3 } } } },

    { "Warm Chapel", "a natural wooden hall for acoustic instruments and ensembles, clean and unhurried",
      "Desert Church Hall",
      { { { "reverb", 58 }, { "lofi", 0 }, { "input", 0 }, { "predelay", 28 }, { "length", 100 },
          { "width", 100 }, { "preamp", 0 }, { "noise", 0 }, { "flutter", 0 }, { "output", 0 } } } },

    { "Shipyard Drone", "a nine-second metal roar that turns any note into an ambient bed",
      "Abandoned Shipyard",
      { { { "reverb", 85 }, { "lofi", 0 }, { "input", 0 }, { "predelay", 124 }, { "length", 100 },
          { "width", 100 }, { "preamp", 0 }, { "noise", 0 }, { "flutter", 20 }, { "output", 9 } } } },

    { "Motel Bathroom Demo", "the tiled slap of a bedroom demo recorded where the sound was best",
      "Motel Bathroom",
      { { { "reverb", 52 }, { "lofi", 0 }, { "input", 0 }, { "predelay", 8 }, { "length", 100 },
          { "width", 80 }, { "preamp", 0 }, { "noise", 0 }, { "flutter", 0 }, { "output", 0 } } } },

    { "Practice Amp Spring", "the drip and boing of a small combo's spring tank, for surf guitar and keys",
      "Shoe Box Practice Amp",
      { { { "reverb", 71 }, { "lofi", 20 }, { "input", 0 }, { "predelay", 10 }, { "length", 100 },
          { "width", 40 }, { "preamp", 9 }, { "noise", 0 }, { "flutter", 0 }, { "output", 3 } } } },

    { "Glass Bell Halo", "a pure, slowly beating glass ring that hangs a shimmer over plucks and bells",
      "Glass Vase",
      { { { "reverb", 86 }, { "lofi", 0 }, { "input", 0 }, { "predelay", 60 }, { "length", 100 },
          { "width", 100 }, { "preamp", 0 }, { "noise", 0 }, { "flutter", 16 }, { "output", 12 } } } },

    { "Cassette Closet", "a dead little room on a warbling, hissing tape: instant home-recording nostalgia",
      "Carpeted Closet",
      { { { "reverb", 70 }, { "lofi", 40 }, { "input", 0 }, { "predelay", 4 }, { "length", 100 },
          { "width", 50 }, { "preamp", 6 }, { "noise", 14 }, { "flutter", 62 }, { "output", 3 } } } },

    { "Subway Busker", "hard tile slap and a long damp platform tail around a street musician",
      "Flooded Subway Platform",
      { { { "reverb", 67 }, { "lofi", 0 }, { "input", 0 }, { "predelay", 24 }, { "length", 100 },
          { "width", 100 }, { "preamp", 0 }, { "noise", 0 }, { "flutter", 0 }, { "output", 2 } } } },

    { "Matchbox Crunch", "a tiny, papery box smashed to bits: a gritty send for drums and synths",
      "Matchbox Chamber",
      { { { "reverb", 64 }, { "lofi", 85 }, { "input", 0 }, { "predelay", 1 }, { "length", 100 },
          { "width", 32 }, { "preamp", 15 }, { "noise", 5 }, { "flutter", 0 }, { "output", 0 } } } },

    { "Reservoir Dub", "a murky brick vault a long pre-delay behind the beat, for dub snares and stabs",
      "Old Water Reservoir",
      { { { "reverb", 55 }, { "lofi", 32 }, { "input", 0 }, { "predelay", 160 }, { "length", 80 },
          { "width", 100 }, { "preamp", 3 }, { "noise", 0 }, { "flutter", 10 }, { "output", 0 } } } },
};
// clang-format on
} // namespace

const std::vector<Preset>& all()
{
    return table;
}

const Preset* find (const std::string& name)
{
    for (const auto& preset : table)
        if (name == preset.name)
            return &preset;

    return nullptr;
}

std::vector<std::string> faults (const std::vector<Preset>& presets,
                                 const std::vector<Range>& continuousParameters,
                                 const std::vector<std::string>& spaceNames)
{
    std::vector<std::string> found;
    std::set<std::string> names, slugs;

    for (const auto& preset : presets)
    {
        const std::string name (preset.name);
        auto fault = [&] (const std::string& what) { found.push_back (name + ": " + what); };

        if (name.empty() || std::string (preset.purpose).empty())
            fault ("needs a name and a purpose");

        // Two presets whose names differ only in case or punctuation would share a file.
        if (! names.insert (name).second || ! slugs.insert (slug (name)).second)
            fault ("another preset has the same name or file name");

        if (std::find (spaceNames.begin(), spaceNames.end(), std::string (preset.space)) == spaceNames.end())
            fault ("no space is called \"" + std::string (preset.space) + "\"");

        for (const auto& range : continuousParameters)
        {
            int given = 0;

            // A row with fewer settings than the array holds leaves the rest without an ID.
            for (const auto& setting : preset.settings)
            {
                if (setting.id == nullptr || std::string (setting.id) != range.id)
                    continue;

                ++given;

                if (! std::isfinite (setting.value) || setting.value < range.minimum || setting.value > range.maximum)
                    fault (std::string (range.id) + " " + std::to_string (setting.value) + " is outside "
                           + std::to_string (range.minimum) + " to " + std::to_string (range.maximum));
            }

            if (given != 1)
                fault ("gives " + std::string (range.id) + " " + std::to_string (given) + " times, not once");
        }

        for (const auto& setting : preset.settings)
        {
            if (setting.id == nullptr)
                continue;

            const auto known = std::any_of (continuousParameters.begin(), continuousParameters.end(),
                                            [&] (const Range& r) { return std::string (r.id) == setting.id; });
            if (! known)
                fault ("sets \"" + std::string (setting.id) + "\", which is no continuous parameter");
        }
    }

    return found;
}

std::string slug (const std::string& name)
{
    std::string out;

    for (const auto c : name)
    {
        if (std::isalnum ((unsigned char) c))
            out += (char) std::tolower ((unsigned char) c);
        else if (! out.empty() && out.back() != '-')
            out += '-';
    }

    while (! out.empty() && out.back() == '-')
        out.pop_back();

    return out;
}
} // namespace FactoryPresets
