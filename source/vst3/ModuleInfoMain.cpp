// Writes the VST3 bundle's Contents/Resources/moduleinfo.json by loading the built module and asking
// its factory, as a host would, so the file says exactly what the factory says.
//
//   tarnhollow-vst3-moduleinfo <bundle>/Contents/<arch>-linux/<name>.so

#include "PluginCompatibility.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <dlfcn.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;
namespace fs = std::filesystem;

namespace
{
/** Collects what the compatibility object writes. */
class StringStream final : public IBStream
{
public:
    std::string text;

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }

    // Lives on the stack: the counts only have to look plausible to the object writing into it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void*, int32, int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;

        return kResultFalse;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;

        text.append (static_cast<const char*> (buffer), (size_t) numBytes);

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64, int32, int64*) override { return kNotImplemented; }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64) text.size();

        return kResultOk;
    }
};

std::string quoted (const std::string& text)
{
    std::string out = "\"";

    for (const auto c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if ((unsigned char) c < 0x20)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\u%04x", (unsigned) c);
            out += escaped;
        }
        else
        {
            out += c;
        }
    }

    return out + "\"";
}

template <size_t N>
std::string field (const char8 (&text)[N])
{
    return std::string (text, strnlen (text, N));
}

const char* boolean (bool value) { return value ? "true" : "false"; }

std::vector<std::string> subCategories (const std::string& joined)
{
    std::vector<std::string> parts;
    std::stringstream stream (joined);

    for (std::string part; std::getline (stream, part, '|');)
        if (! part.empty())
            parts.push_back (part);

    return parts;
}

int fail (const std::string& message)
{
    std::cerr << "tarnhollow-vst3-moduleinfo: " << message << "\n";
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: tarnhollow-vst3-moduleinfo <bundle>/Contents/<arch>-linux/<name>.so");

    const fs::path modulePath = fs::absolute (argv[1]);
    const auto bundle = modulePath.parent_path().parent_path().parent_path();

    if (bundle.extension() != ".vst3")
        return fail (modulePath.string() + " is not inside a .vst3 bundle");

    // Never closed: the module's own static objects may outlive the factory, and the process ends
    // right after.
    auto* handle = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return fail (dlerror());

    auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
    auto exitModule = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));

    if (entry == nullptr || exitModule == nullptr || getFactory == nullptr)
        return fail ("the module lacks ModuleEntry, ModuleExit or GetPluginFactory");

    if (! entry (handle))
        return fail ("ModuleEntry failed");

    auto* factory = getFactory();
    IPluginFactory2* factory2 = nullptr;

    if (factory == nullptr || factory->queryInterface (IPluginFactory2_iid, (void**) &factory2) != kResultOk)
        return fail ("the module's factory is not an IPluginFactory2");

    PFactoryInfo factoryInfo;

    if (factory->getFactoryInfo (&factoryInfo) != kResultOk)
        return fail ("getFactoryInfo failed");

    std::vector<PClassInfo2> classes ((size_t) factory->countClasses());

    for (size_t i = 0; i < classes.size(); ++i)
        if (factory2->getClassInfo2 ((int32) i, &classes[i]) != kResultOk)
            return fail ("getClassInfo2 failed for class " + std::to_string (i));

    std::string version, compatibility = "[]";

    for (auto& c : classes)
    {
        if (std::strcmp (c.category, kVstAudioEffectClass) == 0 && version.empty())
            version = field (c.version);

        if (std::strcmp (c.category, tarnhollow::vst3::pluginCompatibilityClassCategory) != 0)
            continue;

        tarnhollow::vst3::IPluginCompatibility* object = nullptr;

        if (factory->createInstance (c.cid, tarnhollow::vst3::pluginCompatibilityIid, (void**) &object) != kResultOk
            || object == nullptr)
            return fail ("the compatibility class cannot be created");

        StringStream stream;
        const auto result = object->getCompatibilityJSON (&stream);
        object->release();

        if (result != kResultOk)
            return fail ("getCompatibilityJSON failed");

        // Already JSON: the file carries the object's own words.
        compatibility = stream.text;

        while (! compatibility.empty() && std::isspace ((unsigned char) compatibility.back()))
            compatibility.pop_back();

        for (auto at = compatibility.find ('\n'); at != std::string::npos; at = compatibility.find ('\n', at + 1))
            compatibility.insert (at + 1, "  ");
    }

    std::ostringstream json;
    json << "{\n"
         << "  \"Name\": " << quoted (bundle.stem().string()) << ",\n"
         << "  \"Version\": " << quoted (version) << ",\n"
         << "  \"Factory Info\": {\n"
         << "    \"Vendor\": " << quoted (field (factoryInfo.vendor)) << ",\n"
         << "    \"URL\": " << quoted (field (factoryInfo.url)) << ",\n"
         << "    \"E-Mail\": " << quoted (field (factoryInfo.email)) << ",\n"
         << "    \"Flags\": {\n"
         << "      \"Unicode\": " << boolean (factoryInfo.flags & PFactoryInfo::kUnicode) << ",\n"
         << "      \"Classes Discardable\": " << boolean (factoryInfo.flags & PFactoryInfo::kClassesDiscardable) << ",\n"
         << "      \"Component Non Discardable\": " << boolean (factoryInfo.flags & PFactoryInfo::kComponentNonDiscardable) << "\n"
         << "    }\n"
         << "  },\n"
         << "  \"Compatibility\": " << compatibility << ",\n"
         << "  \"Classes\": [";

    for (size_t i = 0; i < classes.size(); ++i)
    {
        const auto& c = classes[i];
        json << (i == 0 ? "\n" : ",\n")
             << "    {\n"
             << "      \"CID\": " << quoted (tarnhollow::vst3::uidToString (c.cid)) << ",\n"
             << "      \"Category\": " << quoted (field (c.category)) << ",\n"
             << "      \"Name\": " << quoted (field (c.name)) << ",\n"
             << "      \"Vendor\": " << quoted (field (c.vendor)) << ",\n"
             << "      \"Version\": " << quoted (field (c.version)) << ",\n"
             << "      \"SDKVersion\": " << quoted (field (c.sdkVersion)) << ",\n"
             << "      \"Sub Categories\": [";

        const auto subs = subCategories (field (c.subCategories));

        for (size_t s = 0; s < subs.size(); ++s)
            json << (s == 0 ? "" : ", ") << quoted (subs[s]);

        json << "],\n"
             << "      \"Class Flags\": " << c.classFlags << ",\n"
             << "      \"Cardinality\": " << c.cardinality << ",\n"
             << "      \"Snapshots\": []\n"
             << "    }";
    }

    json << "\n  ]\n}\n";

    factory2->release();
    factory->release();
    exitModule();

    // Written aside and renamed, so a failed run never leaves half a file for a host to read.
    const auto resources = bundle / "Contents" / "Resources";
    std::error_code error;
    fs::create_directories (resources, error);

    if (error)
        return fail ("cannot create " + resources.string() + ": " + error.message());

    const auto target = resources / "moduleinfo.json";
    const auto partial = resources / "moduleinfo.json.partial";
    {
        std::ofstream file (partial, std::ios::binary | std::ios::trunc);
        file << json.str();

        if (! file.flush())
            return fail ("cannot write " + partial.string());
    }

    fs::rename (partial, target, error);

    if (error)
        return fail ("cannot write " + target.string() + ": " + error.message());

    return 0;
}
