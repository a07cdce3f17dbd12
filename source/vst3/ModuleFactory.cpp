// The module's GetPluginFactory, on every JUCE. JUCE's own is compiled under another name (see
// CMakeLists.txt) and this factory stands in front of it, passing JUCE's classes through with their
// IDs and indices, for two reasons:
// - the edit controller JUCE makes is handed to the host behind HostCallGuard, so that nothing it
//   says back to the host arrives inside the host's own call;
// - JUCE 7.0.5 registers only the audio module and the controller; the compatibility class comes
//   after them here, with the ID and the answer that JUCE 8's own compatibility class gives. JUCE 8
//   registers that class itself, and then nothing is added.
// JUCE's factory indexes its class list unchecked and takes any pointer; this one answers a bad
// index or a missing pointer with an error.

#include "HostCallGuard.h"
#include "MessageThread.h"
#include "PluginCompatibility.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <cstring>
#include <type_traits>

using namespace Steinberg;

// The reference to JUCE's entry point is hidden: the linker gives a symbol the strictest visibility
// any object asks for, so the module exports no second factory beside ours.
extern "C" __attribute__ ((visibility ("hidden"))) IPluginFactory* PLUGIN_API tarnhollowJuceGetPluginFactory();

namespace
{
bool sameUid (const void* a, const void* b)
{
    return a != nullptr && b != nullptr && std::memcmp (a, b, sizeof (TUID)) == 0;
}

void copyText (char8* destination, const char8* source, size_t size)
{
    size_t i = 0;

    for (; i + 1 < size && source[i] != 0; ++i)
        destination[i] = source[i];

    destination[i] = 0;
}

/** The reference counting both of our COM objects share: created with one reference, deleted with
    the last. Self's destructor may be private; this base is its friend. */
template <typename Self, typename Interface>
class RefCounted : public Interface
{
public:
    uint32 PLUGIN_API addRef() override { return ++refCount; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --refCount;

        if (left == 0)
            delete static_cast<Self*> (this);

        return left;
    }

private:
    std::atomic<uint32> refCount { 1 };
};

class PluginCompatibility final : public RefCounted<PluginCompatibility, tarnhollow::vst3::IPluginCompatibility>
{
public:
    PluginCompatibility() = default;

    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        if (sameUid (queriedIid, tarnhollow::vst3::pluginCompatibilityIid) || sameUid (queriedIid, FUnknown_iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) override
    {
        if (stream == nullptr)
            return kInvalidArgument;

        // An array of {"New": class, "Old": [classes it replaces]} entries; the plug-in replaces no
        // earlier one, so there is no entry at all (Steinberg's parser rejects an entry with no
        // "Old" class). JUCE 8's class writes the same.
        static constexpr char json[] = "[]";
        constexpr auto size = (int32) sizeof (json) - 1;
        int32 written = 0;
        const auto result = stream->write (const_cast<char*> (json), size, &written);

        // A host that reads back a truncated array would take it for malformed, not for ours.
        return result == kResultOk && written == size ? kResultOk : kResultFalse;
    }

private:
    friend class RefCounted<PluginCompatibility, tarnhollow::vst3::IPluginCompatibility>;
    ~PluginCompatibility() = default;
};

class ModuleFactory;
ModuleFactory* globalFactory = nullptr;

class ModuleFactory final : public RefCounted<ModuleFactory, IPluginFactory3>
{
public:
    explicit ModuleFactory (IPluginFactory* juceFactoryToWrap) : juceFactory (juceFactoryToWrap)
    {
        juceFactory->queryInterface (IPluginFactory2_iid, (void**) &juceFactory2);
        juceFactory->queryInterface (IPluginFactory3_iid, (void**) &juceFactory3);
        juceClassCount = juceFactory->countClasses();

        PClassInfo2 audioModule;

        for (int32 i = 0; i < juceClassCount; ++i)
        {
            PClassInfo candidate;

            if (juceFactory->getClassInfo (i, &candidate) != kResultOk)
                continue;

            if (std::strcmp (candidate.category, kVstComponentControllerClass) == 0)
                std::memcpy (controllerClassId, candidate.cid, sizeof (TUID));

            if (std::strcmp (candidate.category, tarnhollow::vst3::pluginCompatibilityClassCategory) == 0)
                addsCompatibilityClass = false;

            if (std::strcmp (candidate.category, kVstAudioEffectClass) == 0 && juceFactory2 != nullptr)
                juceFactory2->getClassInfo2 (i, &audioModule);
        }

        // The compatibility class bears the audio module's name, vendor and versions, so they are
        // read from JUCE's class rather than restated.
        std::memcpy (compatibilityClass.cid, tarnhollow::vst3::compatibilityClassId, sizeof (TUID));
        compatibilityClass.cardinality = PClassInfo::kManyInstances;
        copyText (compatibilityClass.category, tarnhollow::vst3::pluginCompatibilityClassCategory, PClassInfo::kCategorySize);
        copyText (compatibilityClass.name, audioModule.name, PClassInfo::kNameSize);
        compatibilityClass.classFlags = 0;
        copyText (compatibilityClass.vendor, audioModule.vendor, PClassInfo2::kVendorSize);
        copyText (compatibilityClass.version, audioModule.version, PClassInfo2::kVersionSize);
        copyText (compatibilityClass.sdkVersion, audioModule.sdkVersion, PClassInfo2::kVersionSize);
        compatibilityClassW.fromAscii (compatibilityClass);
    }

    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        if (sameUid (queriedIid, IPluginFactory3_iid) || sameUid (queriedIid, IPluginFactory2_iid)
            || sameUid (queriedIid, IPluginFactory_iid) || sameUid (queriedIid, FUnknown_iid))
        {
            addRef();
            *obj = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
    {
        return juceFactory->getFactoryInfo (info);
    }

    int32 PLUGIN_API countClasses() override { return juceClassCount + (addsCompatibilityClass ? 1 : 0); }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        return classInfo (index, info, juceFactory, &IPluginFactory::getClassInfo);
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return classInfo (index, info, juceFactory2, &IPluginFactory2::getClassInfo2);
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return classInfo (index, info, juceFactory3, &IPluginFactory3::getClassInfoUnicode);
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString queriedIid, void** obj) override
    {
        if (obj == nullptr || cid == nullptr || queriedIid == nullptr)
            return kInvalidArgument;

        if (sameUid (cid, controllerClassId))
            return createGuardedController (cid, queriedIid, obj);

        if (! addsCompatibilityClass || ! sameUid (cid, tarnhollow::vst3::compatibilityClassId))
        {
            const auto result = juceFactory->createInstance (cid, queriedIid, obj);
            tarnhollow::vst3::stopJuceThreadsAtExit();
            return result;
        }

        auto* compatibility = new PluginCompatibility;
        const auto result = compatibility->queryInterface (queriedIid, obj);
        compatibility->release();
        return result;
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return juceFactory3 != nullptr ? juceFactory3->setHostContext (context) : kNotImplemented;
    }

private:
    friend class RefCounted<ModuleFactory, IPluginFactory3>;

    ~ModuleFactory()
    {
        if (juceFactory3 != nullptr)
            juceFactory3->release();

        if (juceFactory2 != nullptr)
            juceFactory2->release();

        // JUCE's factory deletes itself here and forgets its global, so a later scan starts afresh.
        juceFactory->release();

        if (globalFactory == this)
            globalFactory = nullptr;
    }

    tresult createGuardedController (FIDString cid, FIDString queriedIid, void** obj)
    {
        *obj = nullptr;
        Vst::IEditController* juceController = nullptr;
        const auto created = juceFactory->createInstance (cid, Vst::IEditController::iid, (void**) &juceController);

        if (created != kResultOk || juceController == nullptr)
            return created != kResultOk ? created : kResultFalse;

        tarnhollow::vst3::stopJuceThreadsAtExit();
        auto* guarded = tarnhollow::vst3::guardController (juceController);
        const auto result = guarded->queryInterface (queriedIid, obj);
        guarded->release();
        return result;
    }

    /** JUCE's classes come first and keep their indices; ours, where there is one, is the one after
        them. JUCE's own lookup indexes its vector unchecked, so a host probing past the end is
        answered here.
    */
    template <typename Info, typename Factory, typename Getter>
    tresult classInfo (int32 index, Info* info, Factory* factory, Getter getter)
    {
        if (info == nullptr || index < 0 || index >= countClasses())
            return kInvalidArgument;

        if (index < juceClassCount)
            return factory != nullptr ? (factory->*getter) (index, info) : kNotImplemented;

        if constexpr (std::is_same_v<Info, PClassInfoW>)
            *info = compatibilityClassW;
        else if constexpr (std::is_same_v<Info, PClassInfo2>)
            *info = compatibilityClass;
        else
            *info = PClassInfo (compatibilityClass.cid, compatibilityClass.cardinality,
                                compatibilityClass.category, compatibilityClass.name);

        return kResultOk;
    }

    IPluginFactory* juceFactory = nullptr;
    IPluginFactory2* juceFactory2 = nullptr;
    IPluginFactory3* juceFactory3 = nullptr;
    int32 juceClassCount = 0;
    TUID controllerClassId {};
    bool addsCompatibilityClass = true;
    PClassInfo2 compatibilityClass;
    PClassInfoW compatibilityClassW;
};
} // namespace

// Same contract as JUCE's: the first call hands out the factory with one reference, later calls
// add one each, and the last release lets the next call build it again.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (globalFactory != nullptr)
    {
        globalFactory->addRef();
        return globalFactory;
    }

    auto* juceFactory = tarnhollowJuceGetPluginFactory();

    if (juceFactory == nullptr)
        return nullptr;

    globalFactory = new ModuleFactory (juceFactory);
    return globalFactory;
}
