// tarnhollow-render: renders audio through the Tarnhollow VST3, LV2 or CLAP plug-in, hosted the way
// a DAW hosts it (JUCE's VST3 hosting, lilv for LV2, our own CLAP host), so what you hear is what
// the shipped plug-in does.
#include "ClapHost.h"
#include "Lv2Host.h"
#include "Presets.h"
#include "RenderOptions.h"
#include "TestSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <iostream>

namespace
{
// Silence fed in after the input ends so the reverb can ring out. At 48000 Hz it adds 96000 frames
// to the render.
constexpr double tailSeconds = 2.0;

// Thrown wherever a step here cannot go on, and caught only in main, which prints the message and
// returns 1. Unwinding destroys the hosted plug-in and any temporary file on the way out.
struct Failure
{
    juce::String message;
};

// JUCE numbers a VST3 parameter by hashing its string ID. Clearing the top bit keeps the number
// within the range VST3 leaves to plug-ins. The result is decimal text, so it compares directly
// with the IDs a host reports: "lofi" hashes to 3327366 and gives "3327366".
juce::String vst3Number (const juce::String& id)
{
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

// A hashed number cannot be turned back into its ID, so the VST3 and CLAP listings hash each of
// these and look for a match. The table also decides which preset settings applyPreset acts on,
// and it is the list shown when a parameter is unknown.
const char* const parameterIds[] = { "reverb", "lofi", "input", "predelay", "length", "width",
                                     "preamp", "noise", "flutter", "space", "output" };

/** The plug-in as the render command drives it, whichever format hosts it. */
struct HostedPlugin
{
    // run owns the plug-in through a pointer to this base, so the destructor must be virtual for
    // the derived class's host objects to be freed.
    virtual ~HostedPlugin() = default;
    virtual void printHostView() = 0;
    virtual juce::String describeLoaded() = 0;
    // A name's position in this list is the index that setSpace takes; setSpaceByName depends on
    // that.
    virtual juce::StringArray spaceNames() = 0;
    virtual void setSpace (int index) = 0;
    virtual juce::String currentSpace() = 0;
    /** False when the plug-in has no parameter with this ID. */
    virtual bool set (const juce::String& id, const juce::String& valueText) = 0;
    // run calls this after all the settings are made, then process once per block, then release.
    virtual void prepare (double sampleRate, int blockSize) = 0;
    // Replaces the input in the block with the output. The block has two channels and at most the
    // prepared block size, and the last one may be shorter.
    virtual void process (juce::AudioBuffer<float>& block) = 0;
    virtual void release() = 0;
};

//==================================================================================================
class Vst3Plugin final : public HostedPlugin
{
public:
    // Works in two stages: a scan of the bundle yields a description, and the manager creates the
    // instance from it. Either stage throws a Failure, so a constructed object always has an
    // instance.
    Vst3Plugin (const juce::File& bundle, double sampleRate, int blockSize) : bundlePath (bundle)
    {
        if (! bundle.exists())
            throw Failure { "no plug-in at " + bundle.getFullPathName() + " (build and install it first)" };

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());

        if (found.isEmpty())
            throw Failure { bundle.getFullPathName() + " is not a loadable VST3 plug-in" };

        // Copied because the scan's list dies with the constructor, while the listing needs the
        // description later. If the bundle holds several plug-ins, the first one found is used.
        description = *found[0];
        // The manager takes ownership of this format object; the local one above serves the scan
        // alone.
        manager.addFormat (new juce::VST3PluginFormat());
        juce::String error;
        instance = manager.createPluginInstance (description, sampleRate, blockSize, error);

        if (instance == nullptr)
            throw Failure { "the host could not create the plug-in: " + error };
    }

    void printHostView() override
    {
        const auto& d = description;
        std::cout << "Plug-in:   " << d.name << "\n"
                  << "Vendor:    " << d.manufacturerName << "\n"
                  << "Version:   " << d.version << "\n"
                  << "Category:  " << d.category << "\n"
                  << "Format:    " << d.pluginFormatName << " (" << d.fileOrIdentifier << ")\n"
                  // The instance's buses, not the scan's: JUCE 8's scan reads moduleinfo.json, which
                  // names no channels.
                  << "Channels:  " << instance->getTotalNumInputChannels() << " in, "
                  << instance->getTotalNumOutputChannels() << " out\n"
                  << "Latency:   " << instance->getLatencySamples() << " samples\n"
                  << "Tail:      " << instance->getTailLengthSeconds() << " s\n"
                  << "Parameters:\n";

        const auto& params = instance->getParameters();
        for (int i = 0; i < params.size(); ++i)
        {
            // Stays empty, and prints as "-", when no ID in the table hashes to this parameter's
            // number.
            auto* p = params[i];
            juce::String id;
            for (auto* candidate : parameterIds)
                if (find (candidate) == p)
                    id = candidate;

            std::cout << "  " << juce::String (i).paddedLeft (' ', 2) << "  "
                      << (id.isEmpty() ? juce::String ("-") : id).paddedRight (' ', 9) << "  "
                      << p->getName (64).paddedRight (' ', 9) << "  default "
                      << p->getText (p->getDefaultValue(), 64) << "\n";
        }
    }

    juce::String describeLoaded() override
    {
        return description.name + " " + description.version + " (VST3) from " + bundlePath.getFullPathName();
    }

    juce::StringArray spaceNames() override
    {
        juce::StringArray names;
        // Hosted VST3 parameters run from 0 to 1, so 30 spaces sit 1/29 apart: index 0 is 0.0 and
        // index 29 is 1.0. Without a space parameter the list stays empty, and setSpaceByName then
        // rejects any name.
        if (auto* space = find ("space"))
            for (int i = 0; i < 30; ++i)
                names.add (space->getText ((float) i / 29.0f, 256));
        return names;
    }

    void setSpace (int index) override
    {
        // Must use the same 29 divisor as spaceNames, or a name would select a different space
        // from the one listed.
        if (auto* space = find ("space"))
            space->setValueNotifyingHost ((float) index / 29.0f);
    }

    juce::String currentSpace() override
    {
        auto* space = find ("space");
        return space != nullptr ? space->getCurrentValueAsText() : juce::String();
    }

    bool set (const juce::String& id, const juce::String& valueText) override
    {
        auto* param = find (id);
        if (param == nullptr)
            return false;
        // The text is in the parameter's own units; getValueForText converts it to the 0 to 1
        // value that the setter expects.
        param->setValueNotifyingHost (param->getValueForText (valueText));
        return true;
    }

    void prepare (double sampleRate, int blockSize) override
    {
        // Layout and offline mode are both set before prepareToPlay, so the plug-in already knows
        // them when it sets itself up.
        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        // Offline, as a host's export: the same file on every run, whatever the machine's load.
        instance->setNonRealtime (true);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    // processBlock requires a MIDI buffer, so a member is passed along; no events are added to it
    // here.
    void process (juce::AudioBuffer<float>& block) override { instance->processBlock (block, midi); }
    void release() override { instance->releaseResources(); }

private:
    // A hosted VST3 parameter reports its number as decimal text, hence the comparison with
    // vst3Number and not with the ID itself. Returns null when nothing matches, which the callers
    // test for.
    juce::AudioProcessorParameter* find (const juce::String& id) const
    {
        for (auto* p : instance->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == vst3Number (id))
                    return p;

        return nullptr;
    }

    juce::File bundlePath;
    juce::PluginDescription description;
    juce::AudioPluginFormatManager manager;
    // Declared after the manager, so it is destroyed before the manager and the format the manager
    // owns.
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MidiBuffer midi;
};

//==================================================================================================
class Lv2Plugin final : public HostedPlugin
{
public:
    Lv2Plugin (const juce::File& bundle, double sampleRate, int blockSize)
    {
        // load fills this in when it returns null, and it becomes the whole failure message.
        juce::String error;
        host = Lv2Host::load (bundle, sampleRate, blockSize, error);

        if (host == nullptr)
            throw Failure { error };

        // Offline, as a host's export: the same file on every run, whatever the machine's load.
        host->setFreewheeling (true);
    }

    void printHostView() override
    {
        std::cout << "Plug-in:   " << host->getName() << "\n"
                  << "URI:       " << host->getUri() << "\n"
                  << "Version:   " << host->getVersion() << "\n"
                  << "Format:    LV2 (" << host->getBundlePath() << ")\n"
                  << "Channels:  " << host->getNumAudioInputs() << " in, " << host->getNumAudioOutputs() << " out\n"
                  << "Controls:\n";

        int i = 0;
        for (const auto& c : host->getControls())
            std::cout << "  " << juce::String (i++).paddedLeft (' ', 2) << "  "
                      << juce::String (c.symbol).paddedRight (' ', 9) << "  "
                      << juce::String (c.name).paddedRight (' ', 9) << "  default " << c.defaultValue
                      << "  (" << c.minimum << " to " << c.maximum << ")\n";
    }

    juce::String describeLoaded() override
    {
        return host->getName() + " " + host->getVersion() + " (LV2, " + host->getUri() + ") from " + host->getBundlePath();
    }

    juce::StringArray spaceNames() override
    {
        // In the order of the port's values: lilv lists scale points in an order of its own, and a
        // space's place in this list is the value the render sets.
        juce::StringArray names;
        if (const auto* space = findControl ("space"))
        {
            // A copy, since getControls gives read-only access. Pairs sort by value first: points
            // (2, C), (0, A), (1, B) become A, B, C, so index 1 names the space at port value 1.
            auto points = space->scalePoints;
            std::sort (points.begin(), points.end());
            for (const auto& [value, label] : points)
                names.add (juce::String (label));
        }
        return names;
    }

    // The port takes the index itself, not a 0 to 1 fraction as in VST3.
    void setSpace (int index) override { host->setControl ("space", (float) index); }

    juce::String currentSpace() override
    {
        // Exact float comparison works here because setSpace writes small whole numbers, which a
        // float holds exactly. A value that matches no scale point gives an empty name.
        if (const auto* space = findControl ("space"))
            for (const auto& [value, label] : space->scalePoints)
                if (value == host->getControl ("space"))
                    return label;
        return {};
    }

    bool set (const juce::String& id, const juce::String& valueText) override
    {
        const auto* control = findControl (id.toStdString());
        if (control == nullptr)
            return false;
        // The text is read as a plain number and clamped to the port's range: on a port from 0 to
        // 1, "1.5" sets 1. The VST3 and CLAP classes leave reading the text to the plug-in.
        host->setControl (control->symbol, juce::jlimit (control->minimum, control->maximum, valueText.getFloatValue()));
        return true;
    }

    // The sample rate and block size are ignored because load already received them in the
    // constructor.
    void prepare (double, int) override { host->activate(); }
    void process (juce::AudioBuffer<float>& block) override { host->process (block); }
    void release() override { host->deactivate(); }

private:
    // Matches the ID against the port symbol directly, with no hashing. The pointer refers into
    // the host's own list, so it must not outlive the host.
    const Lv2Host::Control* findControl (const std::string& symbol) const
    {
        for (const auto& c : host->getControls())
            if (c.symbol == symbol)
                return &c;
        return nullptr;
    }

    std::unique_ptr<Lv2Host> host;
};

//==================================================================================================
class ClapPlugin final : public HostedPlugin
{
public:
    // Takes no sample rate or block size; CLAP receives both on activation, in prepare.
    explicit ClapPlugin (const juce::File& file) : path (file)
    {
        if (! file.existsAsFile())
            throw Failure { "no plug-in at " + file.getFullPathName() + " (build and install it first)" };

        std::string error;
        module = ClapModule::load (file.getFullPathName().toStdString(), error);
        // Creation is skipped if the module did not load, so the single null check below covers
        // both steps and error holds the reason from whichever failed.
        instance = module != nullptr ? ClapInstance::create (module, error) : nullptr;

        if (instance == nullptr)
            throw Failure { juce::String (error) };

        // Offline, as a host's export: the same file on every run, whatever the machine's load.
        if (! instance->setOffline (true))
            throw Failure { file.getFullPathName() + " cannot render offline" };
    }

    void printHostView() override
    {
        const auto& d = instance->descriptor();
        juce::StringArray features;
        // CLAP ends the feature array with a null pointer, and the array pointer itself is checked
        // too.
        for (auto** f = d.features; f != nullptr && *f != nullptr; ++f)
            features.add (*f);

        std::cout << "Plug-in:   " << d.name << "\n"
                  << "ID:        " << d.id << "\n"
                  << "Vendor:    " << d.vendor << "\n"
                  << "Version:   " << d.version << "\n"
                  << "Features:  " << features.joinIntoString (", ") << "\n"
                  << "Format:    CLAP (" << path.getFullPathName() << ")\n"
                  << "Latency:   " << instance->latencySamples().value_or (0) << " samples\n"
                  << "Parameters:\n";

        int i = 0;
        for (const auto& p : instance->parameters())
        {
            juce::String key = "-";
            // The plug-in's numeric IDs are matched against the same hash as in VST3, so one table
            // of names serves both formats.
            for (auto* candidate : parameterIds)
                if (vst3Number (candidate) == juce::String (p.id))
                    key = candidate;

            std::cout << "  " << juce::String (i++).paddedLeft (' ', 2) << "  " << key.paddedRight (' ', 9) << "  "
                      << juce::String (p.name).paddedRight (' ', 9) << "  default "
                      << instance->valueToText (p.id, p.default_value).value_or ("?") << "\n";
        }
    }

    juce::String describeLoaded() override
    {
        const auto& d = instance->descriptor();
        return juce::String (d.name) + " " + d.version + " (CLAP, " + d.id + ") from " + path.getFullPathName();
    }

    juce::StringArray spaceNames() override
    {
        juce::StringArray names;
        // CLAP values are plain, so the index is used without scaling. An index with no text still
        // adds an empty name, which keeps every later name at its own index.
        for (int i = 0; i < 30; ++i)
            names.add (instance->valueToText (idOf ("space"), i).value_or (""));
        return names;
    }

    void setSpace (int index) override { change (idOf ("space"), index); }

    juce::String currentSpace() override
    {
        const auto id = idOf ("space");
        return instance->valueToText (id, instance->value (id).value_or (0)).value_or ("");
    }

    bool set (const juce::String& id, const juce::String& valueText) override
    {
        const auto clapId = idOf (id);

        // Hashing gives a number for any text, so whether the parameter exists can only be learned
        // by asking the instance for its value.
        if (! instance->value (clapId).has_value())
            return false;

        // The plug-in's own reader, as a host's text field would use it.
        if (const auto value = instance->textToValue (clapId, valueText.toStdString()))
            change (clapId, *value);

        return true;
    }

    void prepare (double sampleRate, int blockSize) override
    {
        // The minimum of 1 frame matters because the last block of a render can be any length up
        // to the block size.
        if (! instance->activate (sampleRate, 1, (uint32_t) blockSize))
            throw Failure { "the plug-in would not start at " + juce::String (sampleRate) + " Hz" };
    }

    void process (juce::AudioBuffer<float>& block) override { instance->process (block); }
    void release() override { instance->deactivate(); }

private:
    // Turns the decimal text back into a number. It is below 2^31, so the 64-bit read and the cast
    // lose nothing.
    static clap_id idOf (const juce::String& key) { return (clap_id) vst3Number (key).getLargeIntValue(); }

    /** While stopped, as a host applies a project's values: handed over at once. */
    void change (clap_id id, double value)
    {
        // Queueing alone would leave the value waiting for a later call. run reads the space back
        // before any block is processed, so flush follows at once.
        instance->queueValue (id, value);
        instance->flush();
    }

    juce::File path;
    // Declared before the instance so that it is released after it; the plug-in's code has to stay
    // loaded while the instance is being destroyed.
    std::shared_ptr<ClapModule> module;
    std::unique_ptr<ClapInstance> instance;
};

// Any format other than "lv2" or "clap" is treated as VST3. The sample rate must be final by now,
// since the VST3 and LV2 classes create their instances with it.
std::unique_ptr<HostedPlugin> load (const RenderOptions& options, double sampleRate)
{
    if (options.format == "lv2")
        return std::make_unique<Lv2Plugin> (options.plugin, sampleRate, options.blockSize);

    if (options.format == "clap")
        return std::make_unique<ClapPlugin> (options.plugin);

    return std::make_unique<Vst3Plugin> (options.plugin, sampleRate, options.blockSize);
}

void setSpaceByName (HostedPlugin& plugin, const juce::String& name)
{
    const auto names = plugin.spaceNames();
    // The match is exact, including case, and gives -1 when the name is absent.
    const int index = names.indexOf (name);

    if (index < 0)
        throw Failure { "unknown space \"" + name + "\"; the spaces are: " + names.joinIntoString (", ") };

    plugin.setSpace (index);
}

/** The preset first, so that --space and --set change single parameters of it. */
void applyPreset (HostedPlugin& plugin, const PresetToApply& preset)
{
    // Settings whose ID is not in the table are skipped without a message. An ID in the table that
    // the plug-in lacks stops the render.
    for (const auto& [id, text] : preset.settings)
        if (juce::StringArray (parameterIds).contains (id) && ! plugin.set (id, text))
            throw Failure { "the plug-in has no parameter \"" + id + "\" that the " + preset.description + " sets" };

    // A space name wins over an index, and a negative index means the preset chooses no space. The
    // index is clamped to the list: with 30 spaces, 40 becomes 29.
    if (preset.spaceName.isNotEmpty())
        setSpaceByName (plugin, preset.spaceName);
    else if (preset.spaceIndex >= 0)
        plugin.setSpace (juce::jlimit (0, plugin.spaceNames().size() - 1, preset.spaceIndex));
}

// Later steps override earlier ones: the preset, then --space, then each --set in the order held
// in the options.
void applySettings (HostedPlugin& plugin, const RenderOptions& options, const std::optional<PresetToApply>& preset)
{
    if (preset)
        applyPreset (plugin, *preset);

    if (options.space.isNotEmpty())
        setSpaceByName (plugin, options.space);

    for (const auto& [id, text] : options.settings)
    {
        // Checks characters only: "-3.5" and "1e-3" pass, "50%" does not. The empty text needs its
        // own test because containsOnly accepts it.
        if (! text.containsOnly ("0123456789.-+eE") || text.isEmpty())
        {
            // Text given for space is let through so that it reaches the message below, which
            // points to --space.
            if (id != "space")
                throw Failure { "\"" + text + "\" is not a number for --set " + id };
        }

        // Space is refused before set is called, so the plug-in is not touched.
        if (id == "space" || ! plugin.set (id, text))
            throw Failure { "unknown parameter \"" + id + "\"; the parameters are: "
                            + juce::StringArray (parameterIds).joinIntoString (", ")
                            + (id == "space" ? " (choose the space with --space)" : "") };
    }
}

// Returns two channels whatever the file holds, and overwrites sampleRate with the file's rate.
// Nothing is resampled; the plug-in runs at that rate.
juce::AudioBuffer<float> readInput (const juce::File& file, double& sampleRate)
{
    if (! file.existsAsFile())
        throw Failure { "input file not found: " + file.getFullPathName() };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->numChannels == 0 || reader->sampleRate <= 0.0)
        throw Failure { "cannot read " + file.getFullPathName() + " as a WAV or AIFF file" };

    // The limit is 1073741823 frames, which makes the cast to int below exact and leaves headroom
    // for the tail that run adds.
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
        throw Failure { file.getFullPathName() + " is too long" };

    const auto frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio (2, frames);
    // The last two arguments choose the left and right source channels. A mono file has no right
    // channel to read, so it is copied from the left below; channels beyond the second are
    // dropped.
    reader->read (&audio, 0, frames, 0, true, reader->numChannels > 1);

    if (reader->numChannels == 1)
        audio.copyFrom (1, 0, audio, 0, 0, frames);

    sampleRate = reader->sampleRate;
    return audio;
}

void writeOutput (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    // Write beside the target and move into place, so a failed render never leaves a half file.
    const juce::TemporaryFile temp (target);
    {
        // This inner scope ends before the move, because destroying the writer completes the WAV
        // header and closes the file.
        juce::WavAudioFormat wav;
        auto stream = temp.getFile().createOutputStream();

        if (stream == nullptr)
            throw Failure { "cannot write " + target.getFullPathName() };

        // Held here until the writer exists: createWriterFor takes the stream over only on
        // success, so on failure this pointer still frees it.
        std::unique_ptr<juce::OutputStream> out (stream.release());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (out.get(), sampleRate, 2, bits, {}, 0));

        if (writer == nullptr)
            throw Failure { "cannot write a WAV file at " + juce::String (sampleRate) + " Hz" };

        out.release(); // the writer owns the stream now
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            throw Failure { "writing " + target.getFullPathName() + " failed" };
    }

    if (! temp.overwriteTargetFileWithTemporary())
        throw Failure { "cannot move the render into " + target.getFullPathName() };
}

// Runs one command from start to finish. Listing presets needs no plug-in, while the info and
// space listings load one but read no audio.
int run (const RenderOptions& options)
{
    if (options.listPresets)
    {
        std::cout << describeFactoryPresets();
        return 0;
    }

    // A preset that cannot be used stops the command before anything is loaded or rendered.
    std::optional<PresetToApply> preset;

    if (options.preset.isNotEmpty())
    {
        juce::String error;
        preset = findPreset (options.preset, error);

        if (! preset)
            throw Failure { error };
    }

    double sampleRate = options.testSignalRate;
    juce::AudioBuffer<float> input;

    const bool rendering = ! options.infoOnly && ! options.listSpaces;

    // Comes before load because readInput may replace sampleRate. An empty input path selects the
    // test signal.
    if (rendering)
        input = options.input == juce::File() ? makeTestSignal (sampleRate) : readInput (options.input, sampleRate);

    auto plugin = load (options, sampleRate);

    if (options.infoOnly)
    {
        plugin->printHostView();
        return 0;
    }

    if (options.listSpaces)
    {
        for (const auto& name : plugin->spaceNames())
            std::cout << name << "\n";
        return 0;
    }

    // Done before prepare, while the plug-in is stopped, so the first block already uses these
    // values.
    applySettings (*plugin, options, preset);

    std::cout << "Loaded " << plugin->describeLoaded() << "\n";

    if (preset)
    {
        juce::StringArray settings;
        for (const auto& [id, text] : preset->settings)
            settings.add (id + " " + text);
        std::cout << "Preset: " << preset->description << ": " << settings.joinIntoString (", ") << "\n";
    }

    std::cout << "Space: " << plugin->currentSpace() << "\n";

    plugin->prepare (sampleRate, options.blockSize);

    const int inputFrames = input.getNumSamples();
    // One second of input at 48000 Hz gives 48000 + 96000 = 144000 frames.
    const int totalFrames = inputFrames + (int) std::lround (tailSeconds * sampleRate);
    juce::AudioBuffer<float> rendered (2, totalFrames);
    juce::AudioBuffer<float> block (2, options.blockSize);
    // Only renders longer than 30 seconds, tail included, report progress.
    const bool showProgress = totalFrames > (int) (30.0 * sampleRate);
    // In integer division -1 / 5 is 0, so nothing prints until 5 percent is reached.
    int lastPercent = -1;

    for (int start = 0; start < totalFrames; start += options.blockSize)
    {
        // The last block takes what is left: 144000 frames in blocks of 512 make 281 full blocks
        // and one of 128.
        const int n = juce::jmin (options.blockSize, totalFrames - start);
        // The final true reuses the allocated memory when the block shrinks.
        block.setSize (2, n, false, false, true);
        // The block still holds the previous output, since processing is in place. Clearing it
        // also supplies the silence for the tail.
        block.clear();

        // The input may end inside a block: with 48000 frames and blocks of 512, the block
        // starting at 47616 gets 384 input frames and 128 of silence.
        for (int ch = 0; ch < 2; ++ch)
            if (start < inputFrames)
                block.copyFrom (ch, 0, input, ch, start, juce::jmin (n, inputFrames - start));

        plugin->process (block);

        for (int ch = 0; ch < 2; ++ch)
            rendered.copyFrom (ch, start, block, ch, 0, n);

        const int percent = (int) (100.0 * (start + n) / totalFrames);
        // Prints once per 5 percent step: after 7, the next line comes at 10 or above.
        if (showProgress && percent / 5 != lastPercent / 5)
        {
            std::cerr << "\rrendering " << percent << "%" << std::flush;
            lastPercent = percent;
        }
    }

    if (showProgress)
        std::cerr << "\n";

    plugin->release();
    // JUCE writes 32 bits as IEEE floats.
    writeOutput (options.output, rendered, sampleRate, options.floatSamples ? 32 : 24);

    std::cout << "Wrote " << options.output.getFullPathName() << " (" << totalFrames << " frames, "
              << sampleRate << " Hz, " << juce::String (totalFrames / sampleRate, 2) << " s)\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // JUCE's plug-in hosting needs its message manager. Declared first in main, this outlives
    // everything run creates.
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Tested before parsing, so help appears even when the other arguments are invalid.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << renderUsage();
        return 0;
    }

    juce::String error;
    const auto options = parseRenderOptions (args, error);

    if (! options)
    {
        std::cerr << "tarnhollow-render: " << error << "\n\n" << renderUsage();
        // A bad command line returns 2, which lets scripts tell it from a failed render, which
        // returns 1.
        return 2;
    }

    try
    {
        return run (*options);
    }
    catch (const Failure& failure)
    {
        std::cerr << "tarnhollow-render: " << failure.message << "\n";
        return 1;
    }
}
