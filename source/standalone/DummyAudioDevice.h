#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** An audio device with no hardware behind it: a thread that asks for blocks at the real-time
    pace of the chosen rate, feeds silence in and drops what comes out. It keeps the standalone
    application running (editor, parameters, state) on machines with no sound card. */
class DummyAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Dummy";
    static constexpr const char* deviceName = "Dummy (no sound card)";

    DummyAudioDeviceType();

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;
};
