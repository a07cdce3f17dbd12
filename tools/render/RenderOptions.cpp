/*
 * Holds the usage text and the parser that turns command-line arguments into a RenderOptions. The
 * parser walks the arguments once, each branch storing its option and taking a value where it
 * needs one, and stops at the first mistake with an empty result and a message in error. Defaults
 * that depend on other options, the format and the plug-in path, are settled after the walk.
 * Nothing here checks that the files named exist, so that is left to the caller.
 */
#include "RenderOptions.h"

// The defaults quoted here are plain text: the block size repeats RenderOptions::blockSize and the
// paths repeat those at the end of parseRenderOptions, so a change there has to be made here too.
juce::String renderUsage()
{
    return "usage: tarnhollow-render [--format vst3|lv2|clap] [--plugin BUNDLE] [--in INPUT.wav]\n"
           "                         [--out OUTPUT.wav] [--preset \"NAME\"|FILE.vstpreset]\n"
           "                         [--space \"NAME\"] [--set ID=VALUE ...] [--block N] [--float]\n"
           "                         [--info]\n"
           "       tarnhollow-render --list-presets\n"
           "       tarnhollow-render [--format vst3|lv2] [--plugin BUNDLE] --list-spaces\n"
           "\n"
           "Renders INPUT.wav (or a built-in test signal of clicks, a chord and a noise burst)\n"
           "through the Tarnhollow plug-in and writes OUTPUT.wav at the input's sample rate.\n"
           "  --format  the plug-in format to host (default: vst3, or lv2 for a .lv2 bundle, clap\n"
           "            for a .clap file)\n"
           "  --plugin  the bundle or file to load (default: ~/.vst3/Tarnhollow.vst3,\n"
           "            ~/.lv2/Tarnhollow.lv2 or ~/.clap/Tarnhollow.clap)\n"
           "  --preset  a factory preset by name (see --list-presets), or a VST3 preset file of\n"
           "            Tarnhollow's; --space and --set then change single parameters of it\n"
           "  --space   the space by name, e.g. --space \"Glass Vase\"\n"
           "  --set     a parameter by ID in its own units, e.g. --set reverb=70 --set input=-6\n"
           "  --block   the host's block size in samples (default 512)\n"
           "  --float   write 32-bit float samples, exactly as the plug-in made them (default 24-bit)\n"
           "  --info    print what the host sees of the plug-in and render nothing\n"
           "  --list-presets  print the factory presets, each with what it is for\n"
           "  --list-spaces   print the plug-in's spaces by name, in the order of their index\n";
}

std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    bool pluginGiven = false;
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile ("tarnhollow-demo.wav");

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Captures i by reference and moves it on, so the loop's own step then passes the value
        // and reaches the next option. Whatever follows is taken as it is, even if it starts with
        // dashes.
        auto value = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return std::nullopt;
            }

            return args[++i];
        };

        // A relative path is resolved against the working directory and an absolute one is kept.
        // On false, value has already filled error.
        auto file = [&] (juce::File& target)
        {
            if (auto v = value())
            {
                target = juce::File::getCurrentWorkingDirectory().getChildFile (*v);
                return true;
            }

            return false;
        };

        if (arg == "--plugin")      { if (! file (options.plugin)) return std::nullopt; pluginGiven = true; }
        else if (arg == "--format")
        {
            auto v = value();
            if (! v) return std::nullopt;

            if (*v != "vst3" && *v != "lv2" && *v != "clap")
            {
                error = "--format must be vst3, lv2 or clap, got \"" + *v + "\"";
                return std::nullopt;
            }

            options.format = *v;
        }
        else if (arg == "--in")     { if (! file (options.input)) return std::nullopt; }
        else if (arg == "--out")    { if (! file (options.output)) return std::nullopt; }
        else if (arg == "--preset")
        {
            auto v = value();
            if (! v) return std::nullopt;
            options.preset = *v;
        }
        else if (arg == "--list-presets") { options.listPresets = true; }
        else if (arg == "--list-spaces") { options.listSpaces = true; }
        else if (arg == "--space")
        {
            auto v = value();
            if (! v) return std::nullopt;
            options.space = *v;
        }
        else if (arg == "--set")
        {
            auto v = value();
            if (! v) return std::nullopt;

            // The split is at the first equals sign: "a=b=c" gives ID a and value b=c. "=5" is
            // refused for its empty ID, while "reverb=" passes with an empty value. Repeated IDs
            // are all kept, in the order given.
            if (! v->containsChar ('=') || v->upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            {
                error = "--set expects ID=VALUE, got \"" + *v + "\"";
                return std::nullopt;
            }

            options.settings.emplace_back (v->upToFirstOccurrenceOf ("=", false, false).trim(),
                                           v->fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (arg == "--block")
        {
            auto v = value();
            if (! v) return std::nullopt;
            options.blockSize = v->getIntValue();

            // Text with no leading number converts to 0 and is refused by this check as well.
            if (options.blockSize < 1 || options.blockSize > 65536)
            {
                error = "--block must be between 1 and 65536";
                return std::nullopt;
            }
        }
        else if (arg == "--float")  { options.floatSamples = true; }
        else if (arg == "--info")   { options.infoOnly = true; }
        else
        {
            error = "unknown option \"" + arg + "\"";
            return std::nullopt;
        }
    }

    // Decided after the loop so that --plugin and --format may come in either order. An explicit
    // format wins over the extension; without one, --plugin X.lv2 gives lv2 and a .vst3 bundle
    // falls through to vst3.
    if (options.format.isEmpty())
        options.format = pluginGiven && options.plugin.hasFileExtension ("lv2")    ? "lv2"
                         : pluginGiven && options.plugin.hasFileExtension ("clap") ? "clap"
                                                                                   : "vst3";

    // Needs the format settled above: --format clap alone leads to .clap/Tarnhollow.clap in the
    // home directory.
    if (! pluginGiven)
        options.plugin = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                             .getChildFile (options.format == "lv2"    ? ".lv2/Tarnhollow.lv2"
                                            : options.format == "clap" ? ".clap/Tarnhollow.clap"
                                                                       : ".vst3/Tarnhollow.vst3");

    return options;
}
