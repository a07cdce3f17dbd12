#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>

namespace tarnhollow
{
/** The JACK device type of the standalone application, in place of JUCE's: under the same type
    name, with the same device names (a JACK client's name, such as "system") and port names
    (Tarnhollow:in_1, Tarnhollow:out_1 ...), so saved audio settings keep working, but it survives
    the server going away. JUCE's device forgets its client when the server stops and cannot be
    opened again in the same process; this one closes its client, says so (serverHasGone), and
    a new device of this type opens on the next server with the connections the last one had.

    libjack is loaded at run time, so the application runs where JACK is not installed.

    Threads: everything here runs on the message thread except the device's process callback (JACK's
    real-time thread: no lock it may wait on, no allocation) and JACK's notification callbacks
    (JACK's own thread: they only set flags and post a message). */
class JackAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "JACK";

    JackAudioDeviceType();
    ~JackAudioDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    /** True once the server under an open device of this type stopped; such a device stays silent
        and is to be replaced. False for any other device. */
    static bool serverHasGone (juce::AudioIODevice* device);

    /** Each of our ports' connections, by our port's short name ("out_1"), to ports of other clients
        by full name; kept across devices, so that a device opened after a server restart connects
        what the last one had. Message thread only. */
    struct Connections
    {
        juce::String inputDevice, outputDevice; // the device they were made under
        std::map<juce::String, juce::StringArray> byPort;
        bool known = false;
    };

private:
    juce::StringArray inputNames, outputNames;
    Connections connections;
};
} // namespace tarnhollow
