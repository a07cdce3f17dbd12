// What a VST3 host reads from the module's factory before it creates anything.
#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include "PluginCompatibility.h"
#include "Vst3Module.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <string>

using namespace Steinberg;
using Vst3Module::bytesOf;
using Vst3Module::Module;

namespace
{
std::array<unsigned char, 16> classId (unsigned a, unsigned b, const char* code1, const char* code2)
{
    std::array<unsigned char, 16> id {};
    const unsigned words[] = { a, b };

    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i)
            id[(size_t) (w * 4 + i)] = (unsigned char) (words[w] >> (24 - 8 * i));

    std::memcpy (id.data() + 8, code1, 4);
    std::memcpy (id.data() + 12, code2, 4);
    return id;
}

const auto audioModuleId = classId (0xABCDEF01, 0x9182FAEB, "Fnwk", "Thlw");
const auto controllerId = classId (0xABCDEF01, 0x1234ABCD, "Fnwk", "Thlw");
const auto compatibilityId = classId (0xABCDEF01, 0xC0DEF00D, "Fnwk", "Thlw");

std::string ascii (const char16* text, int size)
{
    std::string out;

    for (int i = 0; i < size && text[i] != 0; ++i)
        out += (char) text[i];

    return out;
}

/** A new compatibility object, or nullptr. */
tarnhollow::vst3::IPluginCompatibility* createCompatibility (IPluginFactory& factory)
{
    tarnhollow::vst3::IPluginCompatibility* object = nullptr;

    if (factory.createInstance (tarnhollow::vst3::compatibilityClassId, tarnhollow::vst3::pluginCompatibilityIid,
                                (void**) &object)
        != kResultOk)
        return nullptr;

    return object;
}
} // namespace

TEST (Factory, VendorClassesAndClassIds)
{
    Module module;
    ASSERT_NE (module.handle, nullptr) << dlerror();

    auto entry = module.symbol<bool (*) (void*)> ("ModuleEntry");
    ASSERT_NE (entry, nullptr) << "a Linux VST3 module must export ModuleEntry";
    ASSERT_TRUE (entry (module.handle));
    ASSERT_NE (module.symbol<void*> ("ModuleExit"), nullptr);

    auto getFactory = module.symbol<IPluginFactory* (*)()> ("GetPluginFactory");
    ASSERT_NE (getFactory, nullptr);

    IPluginFactory* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Fenwrack");
    EXPECT_STRNE (info.url, "");
    EXPECT_STRNE (info.email, "");
    EXPECT_EQ (info.flags & PFactoryInfo::kUnicode, PFactoryInfo::kUnicode);

    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);
    IPluginFactory3* factory3 = nullptr;
    ASSERT_EQ (factory->queryInterface (IPluginFactory3::iid, (void**) &factory3), kResultOk);

    // The component's and the controller's IDs are in every saved project, and hosts cache the
    // compatibility class's: all three are made from the two codes, whichever JUCE built the module.
    struct ExpectedClass { const char* category; std::array<unsigned char, 16> id; const char* subCategories; };
    const ExpectedClass expected[] = {
        { "Audio Module Class", audioModuleId, "Fx" },
        { "Component Controller Class", controllerId, "Fx" },
        { "Plugin Compatibility Class", compatibilityId, "" },
    };

    ASSERT_EQ (factory->countClasses(), 3);

    for (int i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo2 c {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), kResultOk);
        SCOPED_TRACE (c.category);
        EXPECT_STREQ (c.category, expected[i].category);
        EXPECT_EQ (bytesOf (c.cid), expected[i].id);
        EXPECT_STREQ (c.name, "Tarnhollow");
        EXPECT_STREQ (c.vendor, "Fenwrack");
        EXPECT_STREQ (c.version, "1.6.5");
        EXPECT_STREQ (c.subCategories, expected[i].subCategories);
        EXPECT_EQ (std::string (c.sdkVersion).rfind ("VST 3.", 0), 0u) << c.sdkVersion;
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_EQ (c.cardinality, PClassInfo::kManyInstances);

        // A host asks through whichever factory version it knows; all three must tell the same.
        PClassInfo c1 {};
        ASSERT_EQ (factory->getClassInfo (i, &c1), kResultOk);
        EXPECT_EQ (bytesOf (c1.cid), expected[i].id);
        EXPECT_STREQ (c1.category, c.category);
        EXPECT_STREQ (c1.name, c.name);
        EXPECT_EQ (c1.cardinality, c.cardinality);

        PClassInfoW w {};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &w), kResultOk);
        EXPECT_EQ (bytesOf (w.cid), expected[i].id);
        EXPECT_STREQ (w.category, c.category);
        EXPECT_EQ (ascii (w.name, PClassInfo::kNameSize), c.name);
        EXPECT_EQ (ascii (w.vendor, PClassInfo2::kVendorSize), c.vendor);
        EXPECT_EQ (ascii (w.version, PClassInfo2::kVersionSize), c.version);
        EXPECT_EQ (ascii (w.sdkVersion, PClassInfo2::kVersionSize), c.sdkVersion);
        EXPECT_STREQ (w.subCategories, c.subCategories);
        EXPECT_EQ (w.classFlags, c.classFlags);
        EXPECT_EQ (w.cardinality, c.cardinality);
    }

    factory3->release();
    factory2->release();
    factory->release();
}

TEST (Factory, CompatibilityListIsEmpty)
{
    // The plug-in replaces no earlier one: an empty array, with no entry at all, since Steinberg's
    // parser rejects an entry that names no old class.
    Module module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    IPluginFactory* factory = module.enterAndGetFactory();
    ASSERT_NE (factory, nullptr);

    auto* compatibility = createCompatibility (*factory);
    ASSERT_NE (compatibility, nullptr);

    // A host holding it as FUnknown must reach the same object again.
    FUnknown* unknown = nullptr;
    ASSERT_EQ (compatibility->queryInterface (FUnknown_iid, (void**) &unknown), kResultOk);
    tarnhollow::vst3::IPluginCompatibility* again = nullptr;
    ASSERT_EQ (unknown->queryInterface (tarnhollow::vst3::pluginCompatibilityIid, (void**) &again), kResultOk);
    EXPECT_EQ (again, compatibility);
    again->release();
    unknown->release();

    Vst3Module::MemoryStream stream;
    ASSERT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);

    juce::var json;
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (stream.data.data(), (int) stream.data.size()), json);
    ASSERT_TRUE (parsed.wasOk()) << parsed.getErrorMessage() << "\n" << stream.data;
    EXPECT_TRUE (json.isArray()) << stream.data;
    EXPECT_EQ (json.size(), 0) << stream.data;

    // A host that reads back a truncated array would take it for malformed.
    Vst3Module::MemoryStream full (1);
    EXPECT_NE (compatibility->getCompatibilityJSON (&full), kResultOk);

    void* component = reinterpret_cast<void*> (1);
    TUID cid;
    std::memcpy (cid, compatibilityId.data(), 16);
    EXPECT_EQ (factory->createInstance (cid, Vst::IComponent::iid, &component), kNoInterface);
    EXPECT_EQ (component, nullptr);

    compatibility->release();
    factory->release();
}

TEST (Factory, OurFactoryRefusesWhatItCannotDo)
{
    Module module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    IPluginFactory* factory = module.enterAndGetFactory();
    ASSERT_NE (factory, nullptr);
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);
    IPluginFactory3* factory3 = nullptr;
    ASSERT_EQ (factory->queryInterface (IPluginFactory3::iid, (void**) &factory3), kResultOk);

    // JUCE's own factory indexes its class list unchecked; a host probing past either end must get
    // an error, not whatever lies beyond.
    for (const int index : { -1, 3, 1000 })
    {
        SCOPED_TRACE (index);
        PClassInfo c1 {};
        PClassInfo2 c2 {};
        PClassInfoW w {};
        EXPECT_EQ (factory->getClassInfo (index, &c1), kInvalidArgument);
        EXPECT_EQ (factory2->getClassInfo2 (index, &c2), kInvalidArgument);
        EXPECT_EQ (factory3->getClassInfoUnicode (index, &w), kInvalidArgument);
    }

    // JUCE's factory writes through any pointer it is given.
    for (const auto& classId : { audioModuleId, controllerId, compatibilityId })
    {
        TUID cid;
        std::memcpy (cid, classId.data(), 16);
        EXPECT_EQ (factory->createInstance (cid, FUnknown::iid, nullptr), kInvalidArgument);
        void* object = nullptr;
        EXPECT_EQ (factory->createInstance (cid, nullptr, &object), kInvalidArgument);
        EXPECT_EQ (object, nullptr);
    }

#if TARNHOLLOW_OWN_COMPATIBILITY_CLASS
    auto* compatibility = createCompatibility (*factory);
    ASSERT_NE (compatibility, nullptr);
    EXPECT_EQ (compatibility->getCompatibilityJSON (nullptr), kInvalidArgument);
    compatibility->release();
#endif

    factory3->release();
    factory2->release();
    factory->release();
}

TEST (Factory, OneFactoryWhileAnyoneHoldsItAndAFreshOneAfter)
{
    // Hosts call GetPluginFactory once per scan or per instance and release each; the wrapper
    // in front of JUCE's factory must neither free JUCE's while held nor keep a dead one after.
    Module module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    auto getFactory = module.symbol<IPluginFactory* (*)()> ("GetPluginFactory");

    IPluginFactory* first = module.enterAndGetFactory();
    ASSERT_NE (first, nullptr);
    IPluginFactory* second = getFactory();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first, second) << "one factory while anyone holds it";

    first->release();
    EXPECT_EQ (second->countClasses(), 3);
    PClassInfo info {};
    EXPECT_EQ (second->getClassInfo (0, &info), kResultOk);
    second->release();

    IPluginFactory* third = getFactory();
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (third->countClasses(), 3);

    TUID cid;
    std::memcpy (cid, audioModuleId.data(), 16);
    Vst::IComponent* component = nullptr;
    ASSERT_EQ (third->createInstance (cid, Vst::IComponent::iid, (void**) &component), kResultOk);
    component->release();
    third->release();
}

TEST (Factory, TheOneProgramOfTheProgramListHasAName)
{
    // Steinberg's validator walks every program list and fails a program without a name; JUCE 7.0.5's
    // wrapper publishes a list as soon as the plug-in has one program.
    Module module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_TRUE (module.symbol<bool (*) (void*)> ("ModuleEntry") (module.handle));
    IPluginFactory* factory = module.symbol<IPluginFactory* (*)()> ("GetPluginFactory")();
    ASSERT_NE (factory, nullptr);

    TUID cid;
    std::memcpy (cid, audioModuleId.data(), 16);

    Vst::IComponent* component = nullptr;
    ASSERT_EQ (factory->createInstance (cid, Vst::IComponent::iid, (void**) &component), kResultOk);
    ASSERT_NE (component, nullptr);

    Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IUnitInfo::iid, (void**) &units), kResultOk);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    ASSERT_EQ (list.programCount, 1);

    Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    std::string ascii;
    for (int i = 0; i < 128 && name[i] != 0; ++i)
        ascii += (char) name[i];
    EXPECT_EQ (ascii, "Default") << "Programlist 000->Program 000: has no name";

    units->release();
    component->release();
    factory->release();
}
