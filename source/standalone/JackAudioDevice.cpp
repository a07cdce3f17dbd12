/*
 * Offers the clients of a running JACK server as audio devices, with libjack loaded at run time.
 * The device type scans the graph for client names; a device then opens its own client, registers
 * one port for each port of the chosen clients, and connects them once activated. JACK's process
 * callback runs the audio, while its other notifications set atomics, and those that need work
 * done post an update to the message thread, which re-prepares the callback, repairs connections
 * or stops. The connection memory belongs to the type, so it passes from one device to the next.
 */
#include "JackAudioDevice.h"

#include <jack/jack.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace tarnhollow
{
namespace
{
/** libjack's functions, looked up once; all null where libjack is not installed. The header gives
    only the types: nothing here links against libjack. */
struct Jack
{
// One list drives both the member declarations and the lookups below. A function added here is
// also required: if libjack lacks it, loaded stays false and JACK is not used at all.
#define TARNHOLLOW_JACK_FUNCTIONS(X)                                                                 \
    X (jack_client_open) X (jack_client_close) X (jack_activate) X (jack_deactivate)                 \
    X (jack_get_sample_rate) X (jack_get_buffer_size) X (jack_port_register)                         \
    X (jack_port_get_buffer) X (jack_port_name) X (jack_port_short_name) X (jack_get_ports)          \
    X (jack_free) X (jack_connect) X (jack_port_by_name) X (jack_port_get_all_connections)           \
    X (jack_set_process_callback) X (jack_on_info_shutdown) X (jack_set_port_connect_callback)       \
    X (jack_set_port_registration_callback) X (jack_set_buffer_size_callback)                        \
    X (jack_set_xrun_callback) X (jack_port_get_latency_range) X (jack_set_error_function)           \
    X (jack_set_info_function)

#define TARNHOLLOW_JACK_MEMBER(name) decltype (&::name) name = nullptr;
    // Each member has the name and type of the function it stands for, so jack.jack_connect (...)
    // reads like the real call but goes through the pointer. decltype alone does not make the
    // linker look for the function.
    TARNHOLLOW_JACK_FUNCTIONS (TARNHOLLOW_JACK_MEMBER)
#undef TARNHOLLOW_JACK_MEMBER

    bool loaded = false;

    static const Jack& get()
    {
        // Built on the first call, and C++ makes that initialisation thread-safe. The library is
        // not closed again, so the pointers stay valid until the process ends.
        static const Jack jack;
        return jack;
    }

private:
    Jack()
    {
        void* library = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return;

        // A single missing symbol clears this, though the pointers that were found stay set.
        // Callers therefore test loaded and not the individual pointers.
        bool all = true;
#define TARNHOLLOW_JACK_LOOKUP(name)                                                               \
    name = reinterpret_cast<decltype (name)> (dlsym (library, #name));                             \
    all = all && name != nullptr;
        TARNHOLLOW_JACK_FUNCTIONS (TARNHOLLOW_JACK_LOOKUP)
#undef TARNHOLLOW_JACK_LOOKUP

        loaded = all;

        if (loaded)
        {
            // These calls go through the pointers just looked up, so they have to wait until all
            // of them are known to be there.
            jack_set_error_function (&printUnlessProbing);
            jack_set_info_function (&printUnlessProbing);
        }
    }

    // Uses probing() and not get(): a message that arrives while the constructor is still running
    // would otherwise re-enter the initialisation of the singleton.
    static void printUnlessProbing (const char* message)
    {
        if (! probing().load())
            std::fprintf (stderr, "JACK: %s\n", message);
    }

public:
    /** Set while the application asks whether a server is there: libjack's lines about the server
        it did not find would fill the terminal every second while the application waits for one. */
    static std::atomic<bool>& probing()
    {
        static std::atomic<bool> flag { false };
        return flag;
    }
};

// Owns a name array that JACK allocated and gives it back with jack_free. It must not be copied,
// since both copies would free the same array. JACK returns null when nothing matches, and toArray
// then gives an empty list.
struct PortList
{
    const char** names = nullptr;

    ~PortList()
    {
        if (names != nullptr)
            Jack::get().jack_free (names);
    }

    juce::StringArray toArray() const
    {
        juce::StringArray result;

        // The array has no count; a null pointer ends it. Each name is copied, so the result may
        // outlive the PortList, as it does when toArray is called on a temporary.
        for (auto* p = names; p != nullptr && *p != nullptr; ++p)
            result.add (juce::CharPointer_UTF8 (*p));

        return result;
    }
};

/** The ports of one client of the graph, in the order JACK lists them ("system:playback_1" ...). */
juce::StringArray portsOfClient (jack_client_t* client, const juce::String& clientName, unsigned long flags)
{
    // The client name is compared here in full. As a pattern for jack_get_ports it would be a
    // regular expression, and "system" would also match the ports of a client called "system-2".
    // An empty clientName matches no port, so a device chosen for one direction has no ports in
    // the other.
    juce::StringArray result;
    PortList all { Jack::get().jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags) };

    for (const auto& name : all.toArray())
        if (name.upToFirstOccurrenceOf (":", false, false) == clientName)
            result.add (name);

    return result;
}

// The JACK client lives as long as the device: the constructor opens it and registers the ports,
// open activates it, close deactivates it and the destructor closes it. Once gone is set it stays
// set, so after the server has shut down a new device has to be created.
class JackAudioDevice final : public juce::AudioIODevice,
                              private juce::AsyncUpdater
{
public:
    JackAudioDevice (const juce::String& inName, const juce::String& outName, JackAudioDeviceType::Connections& memory)
        : juce::AudioIODevice (outName.isEmpty() ? inName : outName, JackAudioDeviceType::typeName),
          inputName (inName), outputName (outName), remembered (memory)
    {
        const auto& jack = Jack::get();

        if (! jack.loaded)
            return;

        jack_status_t status {};
        // JackNoStartServer makes this fail where no server runs instead of launching one. On
        // failure client stays null, which the other methods check for, and open reports it.
        client = jack.jack_client_open (JucePlugin_Name, JackNoStartServer, &status);

        if (client == nullptr)
            return;

        // One port of ours for each port of the chosen client, as JUCE's device made them.
        sources = portsOfClient (client, inputName, JackPortIsOutput);
        // The directions cross over: the chosen client's output ports feed our inputs, and its
        // input ports take our outputs. Position i in sources or destinations belongs to position
        // i in inputPorts or outputPorts, and connectPorts relies on that.
        destinations = portsOfClient (client, outputName, JackPortIsInput);

        for (int i = 0; i < sources.size(); ++i)
            inputPorts.push_back (jack.jack_port_register (client, ("in_" + juce::String (i + 1)).toRawUTF8(),
                                                           JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

        for (int i = 0; i < destinations.size(); ++i)
            outputPorts.push_back (jack.jack_port_register (client, ("out_" + juce::String (i + 1)).toRawUTF8(),
                                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

        // Sized here for every port, so that process never allocates on JACK's real-time thread.
        // The active arrays are as long as they could need to be, with all channels on.
        inputBuffers.resize (inputPorts.size(), nullptr);
        outputBuffers.resize (outputPorts.size(), nullptr);
        activeInputBuffers.resize (inputPorts.size(), nullptr);
        activeOutputBuffers.resize (outputPorts.size(), nullptr);
    }

    ~JackAudioDevice() override
    {
        close();

        // Closed even when the server has gone: that frees what libjack still holds for it. Its
        // callbacks may post until then.
        if (client != nullptr)
            Jack::get().jack_client_close (client);

        // Comes last, because an update posted after the cancellation would be aimed at a
        // destroyed device.
        cancelPendingUpdate();
    }

    bool serverHasGone() const { return gone.load(); }

    juce::StringArray getOutputChannelNames() override { return shortNames (destinations); }
    juce::StringArray getInputChannelNames() override { return shortNames (sources); }

    juce::Array<double> getAvailableSampleRates() override
    {
        if (client == nullptr || gone)
            return {};

        // The server sets the rate and the period for all its clients, so there is exactly one
        // choice of each.
        return { (double) Jack::get().jack_get_sample_rate (client) };
    }

    juce::Array<int> getAvailableBufferSizes() override
    {
        if (client == nullptr || gone)
            return {};

        return { (int) Jack::get().jack_get_buffer_size (client) };
    }

    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }
    int getCurrentBufferSizeSamples() override { return client != nullptr && ! gone ? (int) Jack::get().jack_get_buffer_size (client) : 0; }
    double getCurrentSampleRate() override { return client != nullptr && ! gone ? (double) Jack::get().jack_get_sample_rate (client) : 0.0; }

    // The requested rate and buffer size are ignored, since the server decides both. An empty
    // string means success; an error text is also kept for getLastError.
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
    {
        close();

        if (client == nullptr)
            return lastError = "No JACK server is running";

        lastError.clear();
        const auto& jack = Jack::get();

        activeInputs.clear();
        activeOutputs.clear();

        // Keeps only the requested channels that have a port: with two ports, a request for
        // channels 0 to 3 leaves 0 and 1.
        for (int i = 0; i < (int) inputPorts.size(); ++i)
            activeInputs.setBit (i, inputs[i]);

        for (int i = 0; i < (int) outputPorts.size(); ++i)
            activeOutputs.setBit (i, outputs[i]);

        // This and the channel masks must be set before jack_activate, because process may run,
        // and read them, as soon as the client is active.
        preparedBlockSize = jack.jack_get_buffer_size (client);

        // JACK takes these callbacks only while the client is inactive, which the close() above
        // has seen to.
        jack.jack_set_process_callback (client, &JackAudioDevice::processCallback, this);
        jack.jack_on_info_shutdown (client, &JackAudioDevice::shutdownCallback, this);
        jack.jack_set_port_connect_callback (client, &JackAudioDevice::connectCallback, this);
        jack.jack_set_port_registration_callback (client, &JackAudioDevice::registrationCallback, this);
        jack.jack_set_buffer_size_callback (client, &JackAudioDevice::bufferSizeCallback, this);
        jack.jack_set_xrun_callback (client, &JackAudioDevice::xrunCallback, this);

        if (jack.jack_activate (client) != 0)
            return lastError = "The JACK server refused to run Tarnhollow's client";

        // Set before connectPorts, whose refreshConnections does nothing on a device that is not
        // open. The connections themselves have to wait for activation, as JACK refuses them on an
        // inactive client.
        opened = true;
        connectPorts();
        return {};
    }

    void close() override
    {
        stop();

        // Deactivation also breaks the client's connections. The notifications this causes are
        // handled later on the message thread, when opened is already false, so refreshConnections
        // does not take them for connections the user removed.
        if (opened && client != nullptr && ! gone)
            Jack::get().jack_deactivate (client);

        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // The callback already in use is ignored as well, so preparing it again takes a stop
        // first, as handleAsyncUpdate does.
        if (! opened || gone || newCallback == nullptr || newCallback == callback)
            return;

        stop();
        // Called before the pointer is published, so process cannot hand a block to a callback
        // that is not prepared, and outside the lock, so that preparing may take its time.
        newCallback->audioDeviceAboutToStart (this);

        const juce::SpinLock::ScopedLockType lock (callbackLock);
        callback = newCallback;
    }

    void stop() override
    {
        juce::AudioIODeviceCallback* old = nullptr;

        {
            // process holds this lock for the whole audio callback, so taking it waits for a block
            // in progress, and later blocks find null. audioDeviceStopped is then called with the
            // lock released and no block running.
            const juce::SpinLock::ScopedLockType lock (callbackLock);
            old = std::exchange (callback, nullptr);
        }

        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBitDepth() override { return 32; }
    int getXRunCount() const noexcept override { return xruns.load(); }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return latency (outputPorts, JackPlaybackLatency); }
    int getInputLatencyInSamples() override { return latency (inputPorts, JackCaptureLatency); }

    const juce::String inputName, outputName;

private:
    // "system:playback_1" becomes "playback_1". Only the first colon separates, so further ones
    // stay in the port's name.
    static juce::StringArray shortNames (const juce::StringArray& fullNames)
    {
        juce::StringArray result;

        for (const auto& name : fullNames)
            result.add (name.fromFirstOccurrenceOf (":", false, false));

        return result;
    }

    int latency (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
    {
        if (client == nullptr || gone)
            return 0;

        // Ports can differ, and the slowest one counts: with maxima of 256 and 1024 frames the
        // result is 1024. Without ports it is 0.
        jack_nframes_t most = 0;

        for (auto* port : ports)
        {
            jack_latency_range_t range {};
            Jack::get().jack_port_get_latency_range (port, mode, &range);
            most = std::max (most, range.max);
        }

        return (int) most;
    }

    /** After a server restart the ports get what they had on the last server; on a first start,
        the chosen client's ports, one to one, as JUCE's device connected them. */
    void connectPorts()
    {
        const auto& jack = Jack::get();
        // Both names have to match. known is set at the end of refreshConnections, so a memory
        // that was never filled does not count.
        const bool sameDevice = remembered.known && remembered.inputDevice == inputName && remembered.outputDevice == outputName;

        if (! sameDevice)
        {
            // Connections made for another device would name the wrong peers, so the memory starts
            // afresh. Only active channels are connected here, whereas a remembered set is
            // restored as it was.
            remembered = {};
            remembered.inputDevice = inputName;
            remembered.outputDevice = outputName;

            for (int i = 0; i < (int) inputPorts.size(); ++i)
                if (activeInputs[i])
                    jack.jack_connect (client, sources[i].toRawUTF8(), jack.jack_port_name (inputPorts[(size_t) i]));

            for (int i = 0; i < (int) outputPorts.size(); ++i)
                if (activeOutputs[i])
                    jack.jack_connect (client, jack.jack_port_name (outputPorts[(size_t) i]), destinations[i].toRawUTF8());
        }
        else
        {
            // Each remembered peer counts as one that has just come back: connected now if it is
            // there, else when its client registers it again.
            for (const auto& [port, peers] : remembered.byPort)
                for (const auto& peer : peers)
                    absentPeers.insert ({ port, peer });
        }

        // On a first start this reads back the connections JACK really made, so one that failed is
        // not remembered. After a restart it is the call that makes them.
        refreshConnections();
    }

    /** Keeps the memory of connections up to date (message thread). A peer port that went away
        with its client is remembered and connected again when it comes back; a connection the user
        removed between two ports that are both still there is forgotten. */
    void refreshConnections()
    {
        if (client == nullptr || gone || ! opened)
            return;

        const auto& jack = Jack::get();

        // A remembered peer that is not connected now is one of three cases. Its port does not
        // exist: keep it and mark it absent. The port exists and was marked absent: it has come
        // back, so connect it. The port exists without a mark: the user took the connection away,
        // so it is left out of kept. If out_1 was connected to "system:playback_1" and that client
        // quits, the pair is marked, and it is connected again once the port is registered anew.
        const auto refreshPort = [&] (jack_port_t* port, bool isInput)
        {
            const juce::String shortName (juce::CharPointer_UTF8 (jack.jack_port_short_name (port)));
            const juce::String fullName (juce::CharPointer_UTF8 (jack.jack_port_name (port)));
            auto current = PortList { jack.jack_port_get_all_connections (client, port) }.toArray();
            auto& peers = remembered.byPort[shortName];
            // Starting from the current connections also takes in those the user has made since
            // the last call.
            auto kept = current;

            for (const auto& peer : peers)
            {
                if (current.contains (peer))
                    continue;

                if (jack.jack_port_by_name (client, peer.toRawUTF8()) == nullptr)
                {
                    kept.add (peer);
                    absentPeers.insert ({ shortName, peer });
                }
                else if (absentPeers.erase ({ shortName, peer }) > 0)
                {
                    // jack_connect wants the source first. For our input the peer is the source;
                    // for our output it is the destination. The erase above has already removed
                    // the mark, so if the user breaks this connection later it is forgotten.
                    if (isInput)
                        jack.jack_connect (client, peer.toRawUTF8(), fullName.toRawUTF8());
                    else
                        jack.jack_connect (client, fullName.toRawUTF8(), peer.toRawUTF8());

                    // current was read before the connection was made and does not hold this peer,
                    // so it has to be added by hand.
                    kept.add (peer);
                }
            }

            peers = kept;
        };

        for (auto* port : inputPorts)
            refreshPort (port, true);

        for (auto* port : outputPorts)
            refreshPort (port, false);

        remembered.known = true;
    }

    // Several notifications may be merged into one call, which is why each kind of change has its
    // own flag. gone is tested first, because after a shutdown the client must not be used for
    // further requests.
    void handleAsyncUpdate() override
    {
        if (gone)
        {
            stop();
            return;
        }

        // The flag is cleared before the work begins, so a change that arrives meanwhile sets it
        // again and posts another update.
        if (blockSizeChanged.exchange (false))
        {
            // A server whose period changed while it runs: the processor is prepared again for it.
            preparedBlockSize = Jack::get().jack_get_buffer_size (client);

            if (auto* current = callback)
            {
                // stop sets the member to null, hence the copy in current, and start would ignore
                // a callback that was still in place. The pair makes the callback run its stop and
                // prepare steps again, where it can ask for the new block size.
                stop();
                start (current);
            }
        }

        if (graphChanged.exchange (false))
            refreshConnections();
    }

    // Runs on JACK's real-time thread, so it must not wait or allocate.
    void process (jack_nframes_t frames)
    {
        const auto& jack = Jack::get();

        // Port buffers are valid for the current cycle only, so their addresses are fetched every
        // time.
        for (size_t i = 0; i < inputPorts.size(); ++i)
            inputBuffers[i] = static_cast<const float*> (jack.jack_port_get_buffer (inputPorts[i], frames));

        int numOutputs = 0;
        int numInputs = 0;
        std::vector<const float*>& ins = activeInputBuffers;
        std::vector<float*>& outs = activeOutputBuffers;

        // Packs the active channels without gaps: with four inputs of which 0 and 2 are active,
        // ins[0] is port 0, ins[1] is port 2 and numInputs is 2.
        for (size_t i = 0; i < inputPorts.size(); ++i)
            if (activeInputs[(int) i])
                ins[(size_t) numInputs++] = inputBuffers[i];

        for (size_t i = 0; i < outputPorts.size(); ++i)
        {
            // Inactive outputs are fetched too and silenced, since JACK does not clear a port's
            // buffer and the callback never sees them.
            outputBuffers[i] = static_cast<float*> (jack.jack_port_get_buffer (outputPorts[i], frames));

            if (activeOutputs[(int) i])
                outs[(size_t) numOutputs++] = outputBuffers[i];
            else
                juce::FloatVectorOperations::clear (outputBuffers[i], (int) frames);
        }

        // Only tries the lock. If the message thread is just changing the callback, this block is
        // silent instead of late.
        const juce::SpinLock::ScopedTryLockType lock (callbackLock);

        // Silence rather than a block longer than the processor was prepared for (the period was
        // just raised; the message thread prepares it again).
        if (lock.isLocked() && callback != nullptr && frames <= preparedBlockSize)
        {
            callback->audioDeviceIOCallbackWithContext (ins.data(), numInputs, outs.data(), numOutputs, (int) frames, {});
            return;
        }

        // Only the active outputs are left to clear here; the loop above has done the others.
        for (int i = 0; i < numOutputs; ++i)
            juce::FloatVectorOperations::clear (outs[(size_t) i], (int) frames);
    }

    static int processCallback (jack_nframes_t frames, void* self)
    {
        static_cast<JackAudioDevice*> (self)->process (frames);
        // Zero tells JACK that all is well; another value would report that the client has failed.
        return 0;
    }

    static void shutdownCallback (jack_status_t, const char*, void* self)
    {
        auto* device = static_cast<JackAudioDevice*> (self);
        // The flag goes up before the update is posted, so the handler is sure to see it. Stopping
        // the callback is left to the message thread.
        device->gone = true;
        device->triggerAsyncUpdate();
    }

    // The port IDs are not needed, because refreshConnections reads all connections of our ports
    // again. New and removed ports take the same route, which is how a returning peer is noticed.
    static void connectCallback (jack_port_id_t, jack_port_id_t, int, void* self)
    {
        auto* device = static_cast<JackAudioDevice*> (self);
        device->graphChanged = true;
        device->triggerAsyncUpdate();
    }

    static void registrationCallback (jack_port_id_t, int, void* self) { connectCallback (0, 0, 0, self); }

    static int bufferSizeCallback (jack_nframes_t, void* self)
    {
        auto* device = static_cast<JackAudioDevice*> (self);
        device->blockSizeChanged = true;
        device->triggerAsyncUpdate();
        return 0;
    }

    static int xrunCallback (void* self)
    {
        ++static_cast<JackAudioDevice*> (self)->xruns;
        return 0;
    }

    // Refers to the device type's own memory, so the type must outlive its devices.
    JackAudioDeviceType::Connections& remembered;
    // Used on the message thread only. It belongs to this device, so connectPorts fills it from
    // the memory after a restart.
    std::set<std::pair<juce::String, juce::String>> absentPeers; // (our port, peer) to connect when the peer is back

    jack_client_t* client = nullptr;
    juce::StringArray sources, destinations;
    std::vector<jack_port_t*> inputPorts, outputPorts;
    std::vector<const float*> inputBuffers;
    std::vector<float*> outputBuffers;
    std::vector<const float*> activeInputBuffers;
    std::vector<float*> activeOutputBuffers;
    juce::BigInteger activeInputs, activeOutputs;
    jack_nframes_t preparedBlockSize = 0;
    bool opened = false;
    juce::String lastError;

    // Guards callback between start or stop and process. Only those two methods write the pointer.
    juce::SpinLock callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::atomic<bool> gone { false }, graphChanged { false }, blockSizeChanged { false };
    std::atomic<int> xruns { 0 };
};
} // namespace

//==================================================================================================
JackAudioDeviceType::JackAudioDeviceType() : juce::AudioIODeviceType (typeName) {}
JackAudioDeviceType::~JackAudioDeviceType() = default;

void JackAudioDeviceType::scanForDevices()
{
    // Emptied first, so a scan without libjack or without a server leaves no devices from an
    // earlier one.
    inputNames.clear();
    outputNames.clear();

    const auto& jack = Jack::get();

    if (! jack.loaded)
        return;

    // Keeps libjack quiet during this attempt only; later messages are printed again.
    Jack::probing() = true;
    jack_status_t status {};
    auto* client = jack.jack_client_open (JucePlugin_Name " scan", JackNoStartServer, &status);
    Jack::probing() = false;

    if (client == nullptr)
        return;

    const auto clientsWith = [&] (unsigned long flags)
    {
        juce::StringArray clients;
        PortList ports { jack.jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags) };

        for (const auto& port : ports.toArray())
        {
            // A client appears once however many ports it has: "system:capture_1" and
            // "system:capture_2" both give "system".
            const auto name = port.upToFirstOccurrenceOf (":", false, false);

            // Leaves out the application's own clients, this scan's and an open device's.
            // Comparing the start of the name also covers the variants JACK makes when a name is
            // taken.
            if (! name.startsWith (JucePlugin_Name))
                clients.addIfNotAlreadyThere (name);
        }

        return clients;
    };

    // Clients with output ports can be recorded from, so they are the inputs here, and the other
    // way round.
    inputNames = clientsWith (JackPortIsOutput);
    outputNames = clientsWith (JackPortIsInput);
    jack.jack_client_close (client);
}

juce::StringArray JackAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int JackAudioDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    // The sound card's client where there is one, as a JACK patchbay would offer it first.
    const auto index = (forInput ? inputNames : outputNames).indexOf ("system");
    // indexOf gives -1 when there is no "system" client, which becomes 0, the first in the list.
    return std::max (0, index);
}

int JackAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // Each direction is looked up in its own list. A device opened without an input has an empty
    // inputName, which gives -1 there.
    if (auto* jackDevice = dynamic_cast<JackAudioDevice*> (device))
        return asInput ? inputNames.indexOf (jackDevice->inputName) : outputNames.indexOf (jackDevice->outputName);

    return -1;
}

bool JackAudioDeviceType::hasSeparateInputsAndOutputs() const { return true; }

juce::AudioIODevice* JackAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                        const juce::String& inputDeviceName)
{
    // One known name is enough; a direction whose client is not found simply gets no ports. The
    // caller owns the device, which is returned even if the server has quit since the scan, and
    // then open reports the error.
    if (! inputNames.contains (inputDeviceName) && ! outputNames.contains (outputDeviceName))
        return nullptr;

    return new JackAudioDevice (inputDeviceName, outputDeviceName, connections);
}

bool JackAudioDeviceType::serverHasGone (juce::AudioIODevice* device)
{
    // The device class is private to this source, so callers pass the general type. Null and
    // devices of other types give false.
    auto* jackDevice = dynamic_cast<JackAudioDevice*> (device);
    return jackDevice != nullptr && jackDevice->serverHasGone();
}
} // namespace tarnhollow
