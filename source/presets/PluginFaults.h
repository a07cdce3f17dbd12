#pragma once

#include "Parameters.h"
#include "PluginProcessor.h"
#include "presets/FactoryPresets.h"

/** The table's faults against this build's parameters and spaces; for the programs that link the
    plug-in's code (the build's generators and the tests). */
namespace FactoryPresets
{
inline std::vector<std::string> faultsAgainstPlugin()
{
    std::vector<Range> ranges;

    for (const auto& p : ParameterTable::continuous)
        ranges.push_back ({ p.id, p.minimum, p.maximum });

    std::vector<std::string> spaces;

    for (const auto& name : TarnhollowAudioProcessor::spaceNames)
        spaces.push_back (name.toStdString());

    return faults (all(), ranges, spaces);
}
} // namespace FactoryPresets
