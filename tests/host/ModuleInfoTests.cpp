// The bundle's moduleinfo.json, which VST 3.7.5 and later hosts read instead of loading the module,
// against what the loaded module's factory answers.
#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>

#include "PluginCompatibility.h"
#include "Vst3Module.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
juce::var readJson (const juce::File& file)
{
    juce::var json;
    const auto result = juce::JSON::parse (file.loadFileAsString(), json);
    // A parse error is recorded but does not stop the test; the key checks in the caller then fail
    // as well.
    EXPECT_TRUE (result.wasOk()) << file.getFullPathName() << ": " << result.getErrorMessage();
    return json;
}

/** An object's keys, sorted and joined by ", ", leaving out the optional ones it does not have. */
std::string keysOf (const juce::var& object, const juce::StringArray& optional = {})
{
    juce::StringArray keys;

    // Anything but an object contributes no keys, leaving just the optional ones in the result.
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            if (! optional.contains (p.name.toString()))
                keys.add (p.name.toString());

    // Optional keys are skipped above and added here whether present or not, so both cases give
    // the same text: Name and Version, with Compatibility optional, always give "Compatibility,
    // Name, Version".
    keys.addArray (optional);
    // Sorting ignores case, which puts "CID" between "Category" and "Class Flags"; the expected
    // strings are written in that order.
    keys.sort (true);
    return keys.joinIntoString (", ").toStdString();
}

/** An array's strings joined by "|", the way a factory writes sub-categories. */
juce::String joined (const juce::var& array)
{
    juce::StringArray strings;

    // A missing or empty array gives an empty string, which matches a class whose sub-categories
    // are empty. ["Fx", "Reverb"] would give "Fx|Reverb".
    if (auto* a = array.getArray())
        for (const auto& v : *a)
            strings.add (v.toString());

    return strings.joinIntoString ("|");
}

template <size_t N>
juce::String text (const char8 (&chars)[N])
{
    // The factory's text fields have a fixed size, so the length is capped at N and a field filled
    // to its end is not read past.
    return juce::String::fromUTF8 (chars, (int) strnlen (chars, N));
}
} // namespace

TEST (ModuleInfo, TheBundleDescribesTheFactoryItShips)
{
    const auto bundle = juce::File (TARNHOLLOW_VST3_BUNDLE);
    const auto file = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    const auto info = readJson (file);

    // A host's parser looks keys up by their exact names; a misspelt one is silently absent. The
    // SDK's own writer leaves out an empty compatibility list and empty sub-categories.
    EXPECT_EQ (keysOf (info, { "Compatibility" }), "Classes, Compatibility, Factory Info, Name, Version");
    EXPECT_EQ (keysOf (info["Factory Info"]), "E-Mail, Flags, URL, Vendor");
    EXPECT_EQ (keysOf (info["Factory Info"]["Flags"]), "Classes Discardable, Component Non Discardable, Unicode");

    // Declared before the factory pointers are fetched, since they point into the loaded module;
    // both are released at the end of the test, while it is still in scope.
    Vst3Module::Module module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    IPluginFactory* factory = module.enterAndGetFactory();
    ASSERT_NE (factory, nullptr);
    IPluginFactory2* factory2 = nullptr;
    // The second interface is needed for the vendor, version, SDK version and sub-categories,
    // which the plain class info lacks. The query adds a reference of its own, hence two releases
    // at the end.
    ASSERT_EQ (factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);

    PFactoryInfo factoryInfo {};
    ASSERT_EQ (factory->getFactoryInfo (&factoryInfo), kResultOk);
    const auto& fi = info["Factory Info"];
    EXPECT_EQ (fi["Vendor"].toString(), text (factoryInfo.vendor));
    EXPECT_EQ (fi["URL"].toString(), text (factoryInfo.url));
    EXPECT_EQ (fi["E-Mail"].toString(), text (factoryInfo.email));
    EXPECT_EQ ((bool) fi["Flags"]["Unicode"], (factoryInfo.flags & PFactoryInfo::kUnicode) != 0);
    EXPECT_EQ ((bool) fi["Flags"]["Classes Discardable"], (factoryInfo.flags & PFactoryInfo::kClassesDiscardable) != 0);
    EXPECT_EQ ((bool) fi["Flags"]["Component Non Discardable"],
               (factoryInfo.flags & PFactoryInfo::kComponentNonDiscardable) != 0);

    EXPECT_EQ (info["Name"].toString(), bundle.getFileNameWithoutExtension());

    const auto& classes = info["Classes"];
    ASSERT_TRUE (classes.isArray());
    // Entries are paired with factory classes by index below, so the counts must agree first, and
    // the file must list the classes in the factory's order.
    ASSERT_EQ (classes.size(), factory->countClasses());

    for (int i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo2 c {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), kResultOk);
        SCOPED_TRACE (c.category);
        const auto& entry = classes[i];

        EXPECT_EQ (keysOf (entry, { "Sub Categories" }), "Cardinality, Category, CID, Class Flags, Name, SDKVersion, "
                                                          "Snapshots, Sub Categories, Vendor, Version");
        EXPECT_EQ (entry["CID"].toString(), juce::String (tarnhollow::vst3::uidToString (c.cid)));
        EXPECT_EQ (entry["Category"].toString(), text (c.category));
        EXPECT_EQ (entry["Name"].toString(), text (c.name));
        EXPECT_EQ (entry["Vendor"].toString(), text (c.vendor));
        EXPECT_EQ (entry["Version"].toString(), text (c.version));
        EXPECT_EQ (entry["SDKVersion"].toString(), text (c.sdkVersion));
        EXPECT_EQ (joined (entry["Sub Categories"]), text (c.subCategories));
        // Both sides are widened to 64 bits so that an unsigned value with its top bit set is not
        // compared as a negative one.
        EXPECT_EQ ((juce::int64) entry["Class Flags"], (juce::int64) c.classFlags);
        EXPECT_EQ ((juce::int64) entry["Cardinality"], (juce::int64) c.cardinality);
        // The type is checked separately because size() is also 0 for a missing key. The same
        // holds for the compatibility list at the end.
        EXPECT_TRUE (entry["Snapshots"].isArray());
        EXPECT_EQ (entry["Snapshots"].size(), 0);

        // The file's top-level version is held against the audio class alone; the other classes
        // are compared only with their own entries.
        if (std::strcmp (c.category, "Audio Module Class") == 0)
            EXPECT_EQ (info["Version"].toString(), text (c.version));
    }

    // The same compatibility list whichever way a host learns it: empty (no key is an empty list).
    tarnhollow::vst3::IPluginCompatibility* compatibility = nullptr;
    // The object is asked for directly by its class ID, and the reference received is released
    // once its JSON is in the stream.
    ASSERT_EQ (factory->createInstance (tarnhollow::vst3::compatibilityClassId, tarnhollow::vst3::pluginCompatibilityIid,
                                        (void**) &compatibility),
               kResultOk);
    Vst3Module::MemoryStream stream;
    ASSERT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);
    compatibility->release();

    juce::var fromObject;
    ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (stream.data.data(), (int) stream.data.size()), fromObject).wasOk());
    // A missing key is replaced by an empty array, not a void value, so that it prints as the same
    // text as an empty list from the object.
    const auto fromFile = info.hasProperty ("Compatibility") ? info["Compatibility"] : juce::var (juce::Array<juce::var>());
    EXPECT_EQ (juce::JSON::toString (fromFile, true), juce::JSON::toString (fromObject, true));
    EXPECT_TRUE (fromFile.isArray());
    EXPECT_EQ (fromFile.size(), 0);

    factory2->release();
    factory->release();
}
