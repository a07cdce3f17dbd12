#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <clap/entry.h>
#include <clap/ext/gui.h>
#include <clap/ext/params.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/** A small CLAP host of our own, as a DAW hosts a CLAP plug-in: it loads a .clap file (dlopen,
    clap_entry, the plug-in factory), makes instances, and drives their lifecycle, parameters,
    state, audio, render mode and editor through the plug-in's extensions.

    Threads. The thread that makes an instance is the host's main thread for it; the thread inside
    process() (and start, stop, reset, and flush while active) is its audio thread. The host
    offers the thread-check extension that says so, and records every call the plug-in makes into
    the host on a thread CLAP does not allow for it, for the tests to read. */
class ClapModule
{
public:
    /** Loads the file and enters it; nothing, and a reason in error, when that fails. */
    static std::shared_ptr<ClapModule> load (const std::string& path, std::string& error);
    ~ClapModule();

    const clap_plugin_entry_t& entry() const { return *entryPoint; }
    const clap_plugin_factory_t* factory() const { return pluginFactory; }
    std::vector<const clap_plugin_descriptor_t*> descriptors() const;
    const std::string& path() const { return filePath; }

private:
    ClapModule() = default;
    void* handle = nullptr;
    const clap_plugin_entry_t* entryPoint = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
    std::string filePath;
};

class ClapInstance
{
public:
    /** The first plug-in of the module, or the one with this ID. Made and initialised. */
    static std::unique_ptr<ClapInstance> create (std::shared_ptr<ClapModule> module, std::string& error,
                                                 const std::string& pluginId = {});
    ~ClapInstance();

    const clap_plugin_descriptor_t& descriptor() const { return *plugin->desc; }
    const clap_plugin_t& raw() const { return *plugin; }
    const void* extension (const char* id) const;

    //==============================================================================================
    std::vector<clap_param_info_t> parameters() const;
    std::optional<clap_param_info_t> parameter (const std::string& name) const;
    std::optional<double> value (clap_id id) const;
    std::optional<std::string> valueToText (clap_id id, double value) const;
    std::optional<double> textToValue (clap_id id, const std::string& text) const;

    /** A change for the next process() (at that sample offset) or flush(). */
    void queueValue (clap_id id, double value, std::uint32_t sampleOffset = 0);

    /** Hands the queued changes over without processing, as hosts do while stopped. */
    void flush();

    //==============================================================================================
    bool activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    bool isActive() const { return active; }

    /** Processes the block in place (two channels), with the queued changes, on the calling
        thread as the audio thread. Starts processing first if it was not. */
    clap_process_status process (juce::AudioBuffer<float>& block);

    /** The same with the input and the output apart, each with its own number of channels. */
    clap_process_status process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output);

    /** False when the plug-in has no render extension or refuses the mode. */
    bool setOffline (bool offline);

    std::optional<std::uint32_t> tailSamples() const;
    std::optional<std::uint32_t> latencySamples() const;

    //==============================================================================================
    std::optional<std::vector<std::uint8_t>> saveState() const;
    /** The host's stream hands the bytes over at most `chunk` at a time, as some hosts do. */
    bool loadState (const std::vector<std::uint8_t>& bytes, size_t chunk = 1 << 16);

    //==============================================================================================
    /** What the plug-in told the host. */
    struct Record
    {
        int rescans = 0, rescanValues = 0, flushRequests = 0, callbackRequests = 0, processRequests = 0,
            restartRequests = 0, stateDirty = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;
        /** Calls into the host on a thread CLAP does not allow for them. */
        std::vector<std::string> wrongThread;
        /** The parameter events the plug-in sent out of process() and flush(): type, id, value. */
        struct Event
        {
            std::uint16_t type;
            clap_id id;
            double value;
        };
        std::vector<Event> events;
    };

    Record record() const;
    void clearRecord();

    /** Runs fn as the host's audio thread: the host's thread-check says so while it runs. */
    void asAudioThread (const std::function<void()>& fn);

    /** Main thread: answers the plug-in's request_callback, as a host's idle loop does. */
    void idle();

    //==============================================================================================
    struct Impl;

private:
    explicit ClapInstance (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
    const clap_plugin_t* plugin = nullptr;
    bool active = false, processing = false;
};
