// What a VST3 host reads from the module's factory before it creates anything.
#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <dlfcn.h>
#include <array>
#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
struct Module
{
    void* handle = dlopen (TARNHOLLOW_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);

    ~Module()
    {
        if (handle == nullptr)
            return;

        if (auto exitFn = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
            exitFn();

        dlclose (handle);
    }

    template <typename Fn>
    Fn symbol (const char* name) const { return reinterpret_cast<Fn> (dlsym (handle, name)); }
};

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

std::array<unsigned char, 16> bytesOf (const TUID tuid)
{
    std::array<unsigned char, 16> id {};
    std::memcpy (id.data(), tuid, 16);
    return id;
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

    struct ExpectedClass { const char* category; std::array<unsigned char, 16> id; };
    const ExpectedClass expected[] = {
        { "Audio Module Class", classId (0xABCDEF01, 0x9182FAEB, "Fnwk", "Thlw") },
        { "Component Controller Class", classId (0xABCDEF01, 0x1234ABCD, "Fnwk", "Thlw") },
    };

    ASSERT_EQ (factory->countClasses(), 2)
        << "JUCE 7.0.5's wrapper registers the component and the controller";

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
        EXPECT_STREQ (c.subCategories, "Fx");
        EXPECT_EQ (std::string (c.sdkVersion).rfind ("VST 3.", 0), 0u) << c.sdkVersion;
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_EQ (c.cardinality, PClassInfo::kManyInstances);
    }

    factory2->release();
    factory->release();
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

    const auto componentId = classId (0xABCDEF01, 0x9182FAEB, "Fnwk", "Thlw");
    TUID cid;
    std::memcpy (cid, componentId.data(), 16);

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
