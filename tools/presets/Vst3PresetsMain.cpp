// Writes the factory presets as VST3 preset files (.vstpreset), one per preset of the table.
// Each file's component state is what the built module's own IComponent::getState writes after
// the preset's values reach it through IComponent::setState, as a host's would: the bytes a host
// stores are exactly the plug-in's, wrapper's additions included.
//
//   tarnhollow-vst3-presets <bundle>/Contents/<arch>-linux/<name>.so <output folder>

#include "Parameters.h"
#include "PluginCompatibility.h"
#include "PluginProcessor.h"
#include "presets/PluginFaults.h"
#include "presets/VstPresetFile.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

using namespace Steinberg;
namespace fs = std::filesystem;

namespace
{
/** The state going into and coming out of the component. */
class ByteStream final : public IBStream
{
public:
    std::string data;

    // Answers only for the two interfaces this object really has; for others the pointer is
    // cleared, so the caller cannot use a stale one.
    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override
    {
        if (std::memcmp (queriedIid, IBStream_iid, 16) == 0 || std::memcmp (queriedIid, FUnknown_iid, 16) == 0)
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // Lives on the stack: the counts only have to look plausible to the component.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Gives what is left when less remains than was asked for: with 10 bytes and position 8, a
        // request for 4 yields 2. A negative count is taken as 0. The subtraction cannot wrap,
        // because position never passes the end of the data.
        const auto n = std::min ((size_t) std::max (numBytes, 0), data.size() - position);
        std::memcpy (buffer, data.data() + position, n);
        position += n;

        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;

        // The end of the data is not an error: the caller learns of it from a count that is short
        // or zero.
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;

        data.append (static_cast<const char*> (buffer), (size_t) numBytes);
        position = data.size();

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // The offset counts from the start, the current position or, for the remaining mode, the
        // end: with 100 bytes, -20 from the end lands on 80.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) data.size();

        // A target outside the data is refused and position stays where it was. The very end is
        // allowed, and a read there returns nothing.
        if (base + pos < 0 || base + pos > (int64) data.size())
            return kResultFalse;

        position = (size_t) (base + pos);

        if (result != nullptr)
            *result = (int64) position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = (int64) position;
        return kResultOk;
    }

private:
    // Stays between 0 and data.size(), which read depends on.
    size_t position = 0;
};

// Returns the exit code, so main can return it at once or keep it in status and clean up first.
int fail (const std::string& message)
{
    std::cerr << "tarnhollow-vst3-presets: " << message << "\n";
    return 1;
}

/** The preset as the plug-in's own saved state: the document a host's project would carry. */
juce::MemoryBlock processorState (const FactoryPresets::Preset& preset)
{
    // One PARAM child with an id and a value for each parameter; valuesNotHeld looks for the same
    // form in what the component writes back.
    juce::XmlElement params ("PARAMS");

    auto add = [&] (const char* id, double value)
    {
        auto* param = params.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    };

    for (const auto& setting : preset.settings)
        add (setting.id, setting.value);

    // The space is stored by its index in spaceNames. An unknown name would give -1, but main
    // stops on faults in the table before it gets here.
    add ("space", TarnhollowAudioProcessor::spaceNames.indexOf (preset.space));

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (params, block);
    return block;
}

/** Whether the component took every value exactly: one the parameter cannot hold (a range step
    off in float) would make the preset say one thing and the plug-in play another. */
std::string valuesNotHeld (const FactoryPresets::Preset& preset, const std::string& componentState)
{
    // JUCE's binary header holds the length of the document, so bytes the wrapper adds after it do
    // not disturb the reading.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (componentState.data(), (int) componentState.size());

    if (xml == nullptr)
        return "the plug-in wrote a state that is not its document";

    std::string problems;

    auto check = [&] (const char* id, float expected)
    {
        auto* param = xml->getChildByAttribute ("id", id);
        // A missing parameter or value reads as -1.0e9, far outside the ranges, so it is reported
        // as a mismatch like any other.
        const auto held = param != nullptr ? (float) param->getDoubleAttribute ("value", -1.0e9) : -1.0e9f;

        // Compared exactly, because the smallest drift is what this looks for: a reverb of 30 that
        // returns one float step higher is listed as "reverb 30.000000 became 30.000002;". An
        // empty result means that all values were held.
        if (held != expected)
            problems += std::string (" ") + id + " " + std::to_string (expected) + " became " + std::to_string (held) + ";";
    };

    for (const auto& setting : preset.settings)
        check (setting.id, setting.value);

    check ("space", (float) TarnhollowAudioProcessor::spaceNames.indexOf (preset.space));
    return problems;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " <module.so> <output folder>\n";
        return 2;
    }

    // The table is checked before the module is loaded, and its faults are all printed before
    // giving up, so they can be corrected in one go.
    const auto faults = FactoryPresets::faultsAgainstPlugin();

    for (const auto& fault : faults)
        std::cerr << "tarnhollow-vst3-presets: preset " << fault << "\n";

    if (! faults.empty())
        return 1;

    // RTLD_NOW makes an unresolved symbol fail here, with a message, and not in the middle of a
    // later call. RTLD_LOCAL keeps the module's symbols out of the lookup for libraries loaded
    // afterwards.
    auto* handle = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return fail (dlerror());

    auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
    auto exitModule = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));

    // The tests run left to right, so ModuleEntry is called only once all three functions are
    // found. It has to succeed before the factory is asked for.
    if (entry == nullptr || exitModule == nullptr || getFactory == nullptr || ! entry (handle))
        return fail ("the module does not open as a VST3 module");

    // From here on a failure is kept in status instead of returned, so the component, the factory
    // and the module are still closed in order.
    int status = 0;
    {
        auto* factory = getFactory();
        PClassInfo processorClass {};
        // The search ends at the first class in the audio effect category and leaves its
        // description in processorClass. A null factory ends it at once with nothing found.
        bool found = false;

        for (int32 i = 0; factory != nullptr && i < factory->countClasses() && ! found; ++i)
            found = factory->getClassInfo (i, &processorClass) == kResultOk
                    && std::strcmp (processorClass.category, kVstAudioEffectClass) == 0;

        // Starts as null, so the release further down is skipped if no instance was ever made.
        Vst::IComponent* component = nullptr;

        if (! found || factory->createInstance (processorClass.cid, Vst::IComponent_iid, (void**) &component) != kResultOk
            || component == nullptr || component->initialize (nullptr) != kResultOk)
        {
            status = fail ("the module's audio processor class could not be created");
        }
        else
        {
            const fs::path folder (argv[2]);
            fs::create_directories (folder);

            // A renamed or removed preset must not linger in the folder that gets installed.
            for (const auto& file : fs::directory_iterator (folder))
                if (file.path().extension() == ".vstpreset")
                    fs::remove (file.path());

            for (const auto& preset : FactoryPresets::all())
            {
                // One component takes all the presets in turn. That works because each state sets
                // the space as well as the preset's settings, so no value is left over from the
                // preset before.
                const auto values = processorState (preset);
                // New streams for each preset: the input is read from position 0 and the output
                // starts empty.
                ByteStream in, out;
                in.data.assign (static_cast<const char*> (values.getData()), values.getSize());

                if (component->setState (&in) != kResultTrue || component->getState (&out) != kResultOk)
                {
                    status = fail (std::string (preset.name) + ": the component refused the preset's state");
                    break;
                }

                // Checked before the file is written, so a preset whose values would shift gets no
                // file, and neither do those after it.
                if (const auto problems = valuesNotHeld (preset, out.data); ! problems.empty())
                {
                    status = fail (std::string ("preset ") + preset.name + ": the plug-in does not hold its values exactly:"
                                   + problems + " choose values it holds");
                    break;
                }

                // The class ID comes from the loaded module itself, and the state is what the
                // component wrote, not the document it was given.
                const auto file = VstPresetFile::write ({ tarnhollow::vst3::uidToString (processorClass.cid), out.data,
                                                          VstPresetFile::metaInfoXml (JucePlugin_Name, JucePlugin_Vst3Category,
                                                                                      preset.name) });
                std::ofstream stream (folder / (std::string (preset.name) + ".vstpreset"), std::ios::binary | std::ios::trunc);
                stream << file;

                if (! stream)
                {
                    status = fail ("could not write " + (folder / preset.name).string() + ".vstpreset");
                    break;
                }
            }

            // Reached only if initialize succeeded, and it must come before the last reference is
            // released.
            component->terminate();
        }

        // Also covers a component that was created but failed to initialize.
        if (component != nullptr)
            component->release();

        if (factory != nullptr)
            factory->release();
    }

    // The module may be closed only after its objects are released, and unloaded only after
    // ModuleExit, since their code lives in it.
    exitModule();
    dlclose (handle);
    return status;
}
