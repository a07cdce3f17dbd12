// A host that holds a lock of its own around its calls to the plug-in and takes the same lock when
// the plug-in calls it back, as Ardour 7 does when it loads a preset: a callback made from inside
// such a call would have the host's thread wait on itself. The built module is driven through the
// raw VST3 interfaces, so what is seen is what the module does, not what a hosting library makes of
// it.
#include "Vst3Module.h"
#include "presets/FactoryPresets.h"
#include "presets/VstPresetFile.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace std::chrono_literals;

namespace
{
/** The wrapper names each parameter by the 31-based hash of its ID, top bit cleared. */
Vst::ParamID parameterId (const char* id)
{
    std::uint32_t hash = 0;
    for (const char* c = id; *c != 0; ++c)
        hash = 31u * hash + (std::uint32_t) *c;
    return hash & 0x7fffffffu;
}

std::string fileBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

/** The host's side: one lock held around every call the host makes, and taken again by every
    callback that reaches the host, unless it comes from the thread that holds it, which in the
    host would never return and is counted here instead. */
class LockingHost final : public Vst::IComponentHandler
{
public:
    std::mutex hostLock;
    std::atomic<std::thread::id> lockHolder {};

    std::atomic<int> callbacksInsideTheHostsCall { 0 };
    std::vector<std::string> whatCameInside;

    /** Runs a call as the host does, under its lock. */
    template <typename Call>
    auto underLock (const char* what, Call&& call)
    {
        std::lock_guard<std::mutex> held (hostLock);
        lockHolder = std::this_thread::get_id();
        currentCall = what;
        auto result = call();
        lockHolder = std::thread::id {};
        return result;
    }

    /** Waits for a parameter refresh after the given count; false if none came in time. */
    bool waitForRefresh (int countBefore, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock (stateMutex);
        return refreshed.wait_for (lock, limit, [&] { return refreshes > countBefore; });
    }

    int refreshCount()
    {
        std::lock_guard<std::mutex> lock (stateMutex);
        return refreshes;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (std::memcmp (iid, Vst::IComponentHandler::iid, 16) == 0 || std::memcmp (iid, FUnknown::iid, 16) == 0)
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return callback ("beginEdit", 0); }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return callback ("performEdit", 0); }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return callback ("endEdit", 0); }
    tresult PLUGIN_API restartComponent (int32 flags) override { return callback ("restartComponent", flags); }

private:
    tresult callback (const char* what, int32 flags)
    {
        if (lockHolder.load() == std::this_thread::get_id())
        {
            ++callbacksInsideTheHostsCall;
            std::lock_guard<std::mutex> lock (stateMutex);
            whatCameInside.push_back (std::string (what) + " inside " + currentCall);
            return kResultOk;
        }

        std::lock_guard<std::mutex> held (hostLock);
        std::lock_guard<std::mutex> lock (stateMutex);

        if ((flags & Vst::kParamValuesChanged) != 0)
        {
            ++refreshes;
            refreshed.notify_all();
        }

        return kResultOk;
    }

    std::mutex stateMutex;
    std::condition_variable refreshed;
    int refreshes = 0;
    const char* currentCall = "";
};

/** A component and its controller, made, connected and given the host's handler as a host does. */
struct Instance
{
    Vst3Module::Module module;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;

    explicit Instance (LockingHost& host)
    {
        factory = module.enterAndGetFactory();
        if (factory == nullptr)
            return;

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            factory->getClassInfo (i, &info);

            if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component);
        }

        if (component == nullptr)
            return;

        TUID controllerClass;
        component->getControllerClassId (controllerClass);
        factory->createInstance (controllerClass, Vst::IEditController::iid, (void**) &controller);

        if (controller == nullptr)
            return;

        host.underLock ("initialize", [&] { component->initialize (nullptr); return controller->initialize (nullptr); });
        component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);

        if (componentPoint != nullptr && controllerPoint != nullptr)
            host.underLock ("connect", [&] { componentPoint->connect (controllerPoint); return controllerPoint->connect (componentPoint); });

        host.underLock ("setComponentHandler", [&] { return controller->setComponentHandler (&host); });
    }

    bool ready() const { return componentPoint != nullptr && controllerPoint != nullptr; }

    ~Instance()
    {
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);

            if (ready())
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }

            controller->terminate();
        }

        if (component != nullptr)
            component->terminate();

        for (auto* unknown : std::initializer_list<FUnknown*> { controllerPoint, componentPoint, controller, component, factory })
            if (unknown != nullptr)
                unknown->release();
    }

    /** What the host's generic control shows for a parameter now. */
    std::string shownText (const char* id)
    {
        const auto paramId = parameterId (id);
        Vst::String128 text {};
        controller->getParamStringByValue (paramId, controller->getParamNormalized (paramId), text);
        std::string narrow;
        for (int i = 0; i < 128 && text[i] != 0; ++i)
            narrow += text[i] < 128 ? (char) text[i] : '?';
        return narrow;
    }
};
} // namespace

TEST (HostLock, EveryFactoryPresetLoadedUnderTheHostsLockReachesTheHostsControlsAfterTheCall)
{
    LockingHost host;
    Instance instance (host);
    ASSERT_TRUE (instance.ready()) << "the module did not make a connected component and controller";

    for (const auto& preset : FactoryPresets::all())
    {
        SCOPED_TRACE (preset.name);
        std::string error;
        const auto contents = VstPresetFile::read (fileBytes (std::string (TARNHOLLOW_VST3_PRESETS) + "/" + preset.name + ".vstpreset"), error);
        ASSERT_TRUE (contents) << error;

        // As Ardour's load_preset does: the component's state, then the controller's, under its lock.
        const auto before = host.refreshCount();
        Vst3Module::MemoryStream stream;
        stream.data = contents->componentState;
        host.underLock ("component setState", [&] { return instance.component->setState (&stream); });
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        host.underLock ("setComponentState", [&] { return instance.controller->setComponentState (&stream); });

        EXPECT_EQ (host.callbacksInsideTheHostsCall.load(), 0) << "the host's thread would wait on itself for good";
        ASSERT_TRUE (host.waitForRefresh (before, 5s)) << "the host was never told to read the preset's values";

        for (const auto& setting : preset.settings)
        {
            const auto shown = instance.shownText (setting.id);
            EXPECT_NEAR (std::strtod (shown.c_str(), nullptr), setting.value, 0.05) << setting.id << " shows \"" << shown << "\"";
        }

        EXPECT_EQ (instance.shownText ("space"), preset.space);
    }

    for (const auto& line : host.whatCameInside)
        ADD_FAILURE() << line;
}

TEST (HostLock, NoHostCallOnTheControllerCallsTheHostBackFromInside)
{
    LockingHost host;
    Instance instance (host);
    ASSERT_TRUE (instance.ready());

    Vst3Module::MemoryStream controllerState;
    host.underLock ("getState", [&] { return instance.controller->getState (&controllerState); });
    controllerState.seek (0, IBStream::kIBSeekSet, nullptr);
    host.underLock ("setState", [&] { return instance.controller->setState (&controllerState); });

    // A host's generic controls moving every parameter, then the component's state handed back.
    const auto count = host.underLock ("getParameterCount", [&] { return instance.controller->getParameterCount(); });
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info {};
        host.underLock ("getParameterInfo", [&] { return instance.controller->getParameterInfo (i, info); });
        host.underLock ("setParamNormalized", [&] { return instance.controller->setParamNormalized (info.id, 0.75); });
    }

    Vst3Module::MemoryStream componentState;
    instance.component->getState (&componentState);
    componentState.seek (0, IBStream::kIBSeekSet, nullptr);
    host.underLock ("setComponentState", [&] { return instance.controller->setComponentState (&componentState); });

    // A second handler replacing the first, then none: nothing still waiting may reach the first.
    LockingHost second;
    host.underLock ("setComponentHandler", [&] { return instance.controller->setComponentHandler (&second); });
    std::this_thread::sleep_for (200ms);

    EXPECT_EQ (host.callbacksInsideTheHostsCall.load(), 0);
    EXPECT_EQ (second.callbacksInsideTheHostsCall.load(), 0);

    for (const auto& line : host.whatCameInside)
        ADD_FAILURE() << line;
}
