// tarnhollow-render: renders audio through the Tarnhollow VST3 bundle, hosted the way a DAW hosts
// it (JUCE's VST3 hosting), so what you hear is what the shipped plug-in does.
#include "RenderOptions.h"
#include "TestSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
constexpr double tailSeconds = 2.0;

struct Failure
{
    juce::String message;
};

juce::String vst3Number (const juce::String& id)
{
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    for (auto* p : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == vst3Number (id))
                return p;

    return nullptr;
}

const char* const parameterIds[] = { "reverb", "lofi", "input", "predelay", "length", "width",
                                     "preamp", "noise", "flutter", "space", "output" };

juce::PluginDescription describe (const juce::File& bundle)
{
    if (! bundle.exists())
        throw Failure { "no plug-in at " + bundle.getFullPathName() + " (build and install it first)" };

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
        throw Failure { bundle.getFullPathName() + " is not a loadable VST3 plug-in" };

    return *found[0];
}

void printHostView (const juce::PluginDescription& d, juce::AudioPluginInstance& instance)
{
    std::cout << "Plug-in:   " << d.name << "\n"
              << "Vendor:    " << d.manufacturerName << "\n"
              << "Version:   " << d.version << "\n"
              << "Category:  " << d.category << "\n"
              << "Format:    " << d.pluginFormatName << " (" << d.fileOrIdentifier << ")\n"
              << "Channels:  " << d.numInputChannels << " in, " << d.numOutputChannels << " out\n"
              << "Latency:   " << instance.getLatencySamples() << " samples\n"
              << "Tail:      " << instance.getTailLengthSeconds() << " s\n"
              << "Parameters:\n";

    const auto& params = instance.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        juce::String id;
        for (auto* candidate : parameterIds)
            if (findParameter (instance, candidate) == p)
                id = candidate;

        std::cout << "  " << juce::String (i).paddedLeft (' ', 2) << "  "
                  << (id.isEmpty() ? juce::String ("-") : id).paddedRight (' ', 9) << "  "
                  << p->getName (64).paddedRight (' ', 9) << "  default "
                  << p->getText (p->getDefaultValue(), 64) << "\n";
    }
}

void applySettings (juce::AudioPluginInstance& instance, const RenderOptions& options)
{
    if (options.space.isNotEmpty())
    {
        auto* space = findParameter (instance, "space");
        const auto value = space->getValueForText (options.space);

        if (space->getText (value, 256) != options.space)
        {
            juce::StringArray names;
            for (int i = 0; i < 30; ++i)
                names.add (space->getText ((float) i / 29.0f, 256));

            throw Failure { "unknown space \"" + options.space + "\"; the spaces are: " + names.joinIntoString (", ") };
        }

        space->setValueNotifyingHost (value);
    }

    for (const auto& [id, text] : options.settings)
    {
        auto* param = findParameter (instance, id);

        if (param == nullptr || id == "space")
            throw Failure { "unknown parameter \"" + id + "\"; the parameters are: "
                            + juce::StringArray (parameterIds).joinIntoString (", ")
                            + (id == "space" ? " (choose the space with --space)" : "") };

        if (! text.containsOnly ("0123456789.-+eE") || text.isEmpty())
            throw Failure { "\"" + text + "\" is not a number for --set " + id };

        param->setValueNotifyingHost (param->getValueForText (text));
    }
}

juce::AudioBuffer<float> readInput (const juce::File& file, double& sampleRate)
{
    if (! file.existsAsFile())
        throw Failure { "input file not found: " + file.getFullPathName() };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->numChannels == 0 || reader->sampleRate <= 0.0)
        throw Failure { "cannot read " + file.getFullPathName() + " as a WAV or AIFF file" };

    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
        throw Failure { file.getFullPathName() + " is too long" };

    const auto frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio (2, frames);
    reader->read (&audio, 0, frames, 0, true, reader->numChannels > 1);

    if (reader->numChannels == 1)
        audio.copyFrom (1, 0, audio, 0, 0, frames);

    sampleRate = reader->sampleRate;
    return audio;
}

void writeOutput (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Write beside the target and move into place, so a failed render never leaves a half file.
    const juce::TemporaryFile temp (target);
    {
        juce::WavAudioFormat wav;
        auto stream = temp.getFile().createOutputStream();

        if (stream == nullptr)
            throw Failure { "cannot write " + target.getFullPathName() };

        std::unique_ptr<juce::OutputStream> out (stream.release());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (out.get(), sampleRate, 2, 24, {}, 0));

        if (writer == nullptr)
            throw Failure { "cannot write a WAV file at " + juce::String (sampleRate) + " Hz" };

        out.release(); // the writer owns the stream now
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            throw Failure { "writing " + target.getFullPathName() + " failed" };
    }

    if (! temp.overwriteTargetFileWithTemporary())
        throw Failure { "cannot move the render into " + target.getFullPathName() };
}

int run (const RenderOptions& options)
{
    const auto description = describe (options.plugin);

    double sampleRate = options.testSignalRate;
    juce::AudioBuffer<float> input;

    if (! options.infoOnly)
        input = options.input == juce::File() ? makeTestSignal (sampleRate) : readInput (options.input, sampleRate);

    juce::AudioPluginFormatManager manager;
    manager.addFormat (new juce::VST3PluginFormat());
    juce::String error;
    auto instance = manager.createPluginInstance (description, sampleRate, options.blockSize, error);

    if (instance == nullptr)
        throw Failure { "the host could not create the plug-in: " + error };

    if (options.infoOnly)
    {
        printHostView (description, *instance);
        return 0;
    }

    applySettings (*instance, options);

    std::cout << "Loaded " << description.name << " " << description.version << " from "
              << options.plugin.getFullPathName() << "\n";
    if (auto* space = findParameter (*instance, "space"))
        std::cout << "Space: " << space->getCurrentValueAsText() << "\n";

    instance->setPlayConfigDetails (2, 2, sampleRate, options.blockSize);
    instance->prepareToPlay (sampleRate, options.blockSize);

    const int inputFrames = input.getNumSamples();
    const int totalFrames = inputFrames + (int) std::lround (tailSeconds * sampleRate);
    juce::AudioBuffer<float> rendered (2, totalFrames);
    juce::AudioBuffer<float> block (2, options.blockSize);
    juce::MidiBuffer midi;
    const bool showProgress = totalFrames > (int) (30.0 * sampleRate);
    int lastPercent = -1;

    for (int start = 0; start < totalFrames; start += options.blockSize)
    {
        const int n = juce::jmin (options.blockSize, totalFrames - start);
        block.setSize (2, n, false, false, true);
        block.clear();

        for (int ch = 0; ch < 2; ++ch)
            if (start < inputFrames)
                block.copyFrom (ch, 0, input, ch, start, juce::jmin (n, inputFrames - start));

        instance->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            rendered.copyFrom (ch, start, block, ch, 0, n);

        const int percent = (int) (100.0 * (start + n) / totalFrames);
        if (showProgress && percent / 5 != lastPercent / 5)
        {
            std::cerr << "\rrendering " << percent << "%" << std::flush;
            lastPercent = percent;
        }
    }

    if (showProgress)
        std::cerr << "\n";

    instance->releaseResources();
    writeOutput (options.output, rendered, sampleRate);

    std::cout << "Wrote " << options.output.getFullPathName() << " (" << totalFrames << " frames, "
              << sampleRate << " Hz, " << juce::String (totalFrames / sampleRate, 2) << " s)\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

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
