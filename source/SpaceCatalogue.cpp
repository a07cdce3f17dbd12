#include "SpaceCatalogue.h"
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <BinaryData.h>

namespace
{
#define TARNHOLLOW_SPACE(displayName, resource) \
    IREntry { displayName, BinaryData::resource, (std::uint64_t) BinaryData::resource##Size }

// Space order is the value of "space": saved projects and automation depend on it, so entries are
// only ever appended.
static const IREntry IRs[SpaceCatalogue::numSpaces] = {
    TARNHOLLOW_SPACE ("Shallow Cave", Shallow_Cave_wav),
    TARNHOLLOW_SPACE ("Glacier Cathedral", Glacier_Cathedral_wav),
    TARNHOLLOW_SPACE ("Abandoned Shipyard", Abandoned_Shipyard_wav),
    TARNHOLLOW_SPACE ("Airship Hangar", Airship_Hangar_wav),
    TARNHOLLOW_SPACE ("Desert Church Hall", Desert_Church_Hall_wav),
    TARNHOLLOW_SPACE ("Flooded Subway Platform", Flooded_Subway_Platform_wav),
    TARNHOLLOW_SPACE ("Empty Grain Silo", Empty_Grain_Silo_wav),
    TARNHOLLOW_SPACE ("Old Water Reservoir", Old_Water_Reservoir_wav),
    TARNHOLLOW_SPACE ("Concrete Stadium Tunnel", Concrete_Stadium_Tunnel_wav),
    TARNHOLLOW_SPACE ("Graffiti Skate Bowl", Graffiti_Skate_Bowl_wav),
    TARNHOLLOW_SPACE ("Brick Alleyway", Brick_Alleyway_wav),
    TARNHOLLOW_SPACE ("Rooftop Atrium", Rooftop_Atrium_wav),
    TARNHOLLOW_SPACE ("Railway Car Interior", Railway_Car_Interior_wav),
    TARNHOLLOW_SPACE ("Cargo Container", Cargo_Container_wav),
    TARNHOLLOW_SPACE ("Boiler Room", Boiler_Room_wav),
    TARNHOLLOW_SPACE ("Maintenance Shaft", Maintenance_Shaft_wav),
    TARNHOLLOW_SPACE ("Vinyl Listening Booth", Vinyl_Listening_Booth_wav),
    TARNHOLLOW_SPACE ("Motel Bathroom", Motel_Bathroom_wav),
    TARNHOLLOW_SPACE ("Carpeted Closet", Carpeted_Closet_wav),
    TARNHOLLOW_SPACE ("Foam Whisper Room", Foam_Whisper_Room_wav),
    TARNHOLLOW_SPACE ("Cardboard Box Fort", Cardboard_Box_Fort_wav),
    TARNHOLLOW_SPACE ("Shoe Box Practice Amp", Shoe_Box_Practice_Amp_wav),
    TARNHOLLOW_SPACE ("Coffee Can Echo", Coffee_Can_Echo_wav),
    TARNHOLLOW_SPACE ("Metal Lunch Pail", Metal_Lunch_Pail_wav),
    TARNHOLLOW_SPACE ("Plastic Bucket", Plastic_Bucket_wav),
    TARNHOLLOW_SPACE ("Ceramic Pitcher", Ceramic_Pitcher_wav),
    TARNHOLLOW_SPACE ("Glass Vase", Glass_Vase_wav),
    TARNHOLLOW_SPACE ("Tin Can Telephone", Tin_Can_Telephone_wav),
    TARNHOLLOW_SPACE ("Altoids Tin", Altoids_Tin_wav),
    TARNHOLLOW_SPACE ("Matchbox Chamber", Matchbox_Chamber_wav),
};

#undef TARNHOLLOW_SPACE

juce::StringArray makeSpaceNames()
{
    juce::StringArray names;

    for (const auto& entry : IRs)
        names.add (juce::String::fromUTF8 (entry.name));

    return names;
}
} // namespace

// Defined after IRs in the same file, so static initialisation fills IRs first.
const juce::StringArray TarnhollowAudioProcessor::spaceNames = makeSpaceNames();

const IREntry* SpaceCatalogue::irEntry (int index) noexcept
{
    if (index < 0 || index >= numSpaces)
        return nullptr;

    return &IRs[index];
}

juce::String SpaceCatalogue::photoResourceName (int index)
{
    if (index < 0 || index >= TarnhollowAudioProcessor::spaceNames.size())
        return {};

    return TarnhollowAudioProcessor::spaceNames[index].replace (" ", "_") + "_png";
}

double SpaceCatalogue::longestResponseSeconds()
{
    // Read from the embedded files' headers once, so a regenerated catalogue can never outgrow
    // the tail the plug-in reports.
    static const double longest = []
    {
        juce::WavAudioFormat wav;
        double seconds = 0.0;

        for (const auto& entry : IRs)
        {
            auto stream = std::make_unique<juce::MemoryInputStream> (entry.data, (size_t) entry.size, false);
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

            if (reader != nullptr && reader->sampleRate > 0.0)
                seconds = juce::jmax (seconds, (double) reader->lengthInSamples / reader->sampleRate);
        }

        return seconds;
    }();

    return longest;
}
