#pragma once

#include "PluginProcessor.h"

#include <memory>

inline void setRaw (TarnhollowAudioProcessor& p, const char* id, float rawValue)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (rawValue));
}

inline float getRaw (TarnhollowAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/** A processor set up as a host would: stereo in, stereo out, rate and block size told. */
inline std::unique_ptr<TarnhollowAudioProcessor> makeProcessor()
{
    auto p = std::make_unique<TarnhollowAudioProcessor>();
    return p;
}

inline void prepare (TarnhollowAudioProcessor& p, double rate, int block)
{
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}
