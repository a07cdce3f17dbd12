#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

/** A small LV2 host on lilv, the library most Linux hosts use: loads one bundle (and only that
    bundle, so an installed copy elsewhere cannot stand in for it), offers the host features a
    DAW offers (URID map, block-length options), and drives control and audio ports. */
class Lv2Host
{
public:
    struct Control
    {
        std::string symbol, name;
        float minimum = 0, maximum = 0, defaultValue = 0;
        std::vector<std::pair<float, std::string>> scalePoints;
    };

    /** Loads the first plug-in of the bundle; nothing, and a reason in error, when that fails. */
    static std::unique_ptr<Lv2Host> load (const juce::File& bundle, double sampleRate, int maxBlock,
                                          juce::String& error);
    ~Lv2Host();

    juce::String getUri() const;
    juce::String getName() const;
    juce::String getVersion() const;
    juce::String getBundlePath() const;

    const std::vector<Control>& getControls() const;
    int getNumAudioInputs() const;
    int getNumAudioOutputs() const;

    /** False when the plug-in has no such control port. */
    bool setControl (const std::string& symbol, float value);
    float getControl (const std::string& symbol) const;

    /** Whether the host runs the plug-in faster than real time, as for an export (the plug-in's
        free-wheeling port, if it has one). Off until set. */
    void setFreewheeling (bool offline);

    void activate();
    void deactivate();

    /** Runs the plug-in over the block in place (two channels, up to the maximum block). */
    void process (juce::AudioBuffer<float>& block);

    /** The host's saved state of the instance (lilv's Turtle), and its restoration. */
    std::string saveState();
    bool restoreState (const std::string& state);

    struct Preset
    {
        std::string uri, label;
    };

    /** The plug-in's presets as hosts find them (jalv's Presets menu): the bundle's pset:Preset
        resources that apply to it, each with its label. */
    std::vector<Preset> getPresets() const;

    /** Restores a preset's port values through lilv; false when lilv finds no such preset. */
    bool applyPreset (const std::string& uri);

    struct Impl;

private:
    explicit Lv2Host (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
};
