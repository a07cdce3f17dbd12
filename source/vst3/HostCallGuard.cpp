#include "HostCallGuard.h"
#include "MessageThread.h"

#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>
#include <cstring>
#include <mutex>

using namespace Steinberg;

namespace tarnhollow::vst3
{
namespace
{
/** How many host calls into a guarded controller this thread is inside. Counted per thread: a host
    that calls from two threads at once must not have one thread's callbacks held for the other. */
thread_local int hostCallDepth = 0;

struct InsideHostCall
{
    InsideHostCall() { ++hostCallDepth; }
    ~InsideHostCall() { --hostCallDepth; }
    InsideHostCall (const InsideHostCall&) = delete;
    InsideHostCall& operator= (const InsideHostCall&) = delete;
};

bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

/** The COM reference count both of our host-facing objects keep: born with one reference, deleted
    with the last. */
template <typename... Interfaces>
class CountedObject : public Interfaces...
{
public:
    virtual ~CountedObject() = default;

    uint32 PLUGIN_API addRef() override { return ++refCount; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --refCount;

        if (left == 0)
            delete this;

        return left;
    }

private:
    std::atomic<uint32> refCount { 1 };
};

/** The handler JUCE's controller is given in place of the host's. Edits pass straight through;
    a restart or a dirty mark made inside a host call is kept and sent from the message thread. */
class DeferringHandler final : public CountedObject<Vst::IComponentHandler, Vst::IComponentHandler2>
{
public:
    explicit DeferringHandler (Vst::IComponentHandler* hostHandler) : host (hostHandler)
    {
        host->addRef();

        if (host->queryInterface (Vst::IComponentHandler2::iid, (void**) &host2) != kResultOk)
            host2 = nullptr;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        if (sameIid (iid, Vst::IComponentHandler::iid) || sameIid (iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }

        if (sameIid (iid, Vst::IComponentHandler2::iid))
        {
            std::lock_guard<std::mutex> lock (hostMutex);

            if (host2 != nullptr)
            {
                addRef();
                *obj = static_cast<Vst::IComponentHandler2*> (this);
                return kResultOk;
            }
        }

        // The host's other handler interfaces (context menus, bus activation, progress) are only
        // used from the user's own actions; the controller talks to them directly.
        if (auto held = current())
        {
            const auto result = held->queryInterface (iid, obj);
            held->release();
            return result;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override
    {
        return forward ([id] (auto& h) { return h.beginEdit (id); });
    }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        return forward ([id, value] (auto& h) { return h.performEdit (id, value); });
    }

    tresult PLUGIN_API endEdit (Vst::ParamID id) override
    {
        return forward ([id] (auto& h) { return h.endEdit (id); });
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (hostCallDepth > 0)
        {
            defer (flags, false);
            return kResultOk;
        }

        return forward ([flags] (auto& h) { return h.restartComponent (flags); });
    }

    tresult PLUGIN_API setDirty (TBool state) override
    {
        if (hostCallDepth > 0 && state)
        {
            defer (0, true);
            return kResultOk;
        }

        return forward2 ([state] (auto& h) { return h.setDirty (state); });
    }

    tresult PLUGIN_API requestOpenEditor (FIDString name) override
    {
        return forward2 ([name] (auto& h) { return h.requestOpenEditor (name); });
    }

    tresult PLUGIN_API startGroupEdit() override
    {
        return forward2 ([] (auto& h) { return h.startGroupEdit(); });
    }

    tresult PLUGIN_API finishGroupEdit() override
    {
        return forward2 ([] (auto& h) { return h.finishGroupEdit(); });
    }

    /** The host is done with this handler (a new one, none, or the controller's end): nothing
        reaches it any more, whatever is still waiting to be sent. */
    void detach()
    {
        Vst::IComponentHandler* oldHost = nullptr;
        Vst::IComponentHandler2* oldHost2 = nullptr;

        {
            std::lock_guard<std::mutex> lock (hostMutex);
            std::swap (oldHost, host);
            std::swap (oldHost2, host2);
        }

        if (oldHost2 != nullptr)
            oldHost2->release();

        if (oldHost != nullptr)
            oldHost->release();
    }

private:
    ~DeferringHandler() override { detach(); }

    /** The host's handler with a reference of its own, so that it stays valid through a call made
        while another thread detaches it; never called under our lock, which a host thread inside
        its own lock may be waiting for. */
    Vst::IComponentHandler* current()
    {
        std::lock_guard<std::mutex> lock (hostMutex);

        if (host != nullptr)
            host->addRef();

        return host;
    }

    Vst::IComponentHandler2* current2()
    {
        std::lock_guard<std::mutex> lock (hostMutex);

        if (host2 != nullptr)
            host2->addRef();

        return host2;
    }

    template <typename Call>
    tresult forward (Call&& call)
    {
        auto* held = current();

        if (held == nullptr)
            return kResultFalse;

        const auto result = call (*held);
        held->release();
        return result;
    }

    template <typename Call>
    tresult forward2 (Call&& call)
    {
        auto* held = current2();

        if (held == nullptr)
            return kNotImplemented;

        const auto result = call (*held);
        held->release();
        return result;
    }

    void defer (int32 flags, bool dirty)
    {
        pendingFlags.fetch_or (flags);

        if (dirty)
            pendingDirty = true;

        if (! posted.exchange (true))
        {
            addRef();
            postToMessageThread (&DeferringHandler::deliver, &DeferringHandler::dropPosted, this);
        }
    }

    /** On the message thread, after the host call that brought the news has returned. */
    static void deliver (void* context)
    {
        auto* self = static_cast<DeferringHandler*> (context);

        if (hostCallDepth > 0)
        {
            // Dispatched from inside a host call after all: wait for the next turn.
            self->addRef();
            postToMessageThread (&DeferringHandler::deliver, &DeferringHandler::dropPosted, self);
            return;
        }

        self->posted = false;
        const auto flags = self->pendingFlags.exchange (0);
        const auto dirty = self->pendingDirty.exchange (false);

        if (flags != 0)
            self->forward ([flags] (auto& h) { return h.restartComponent (flags); });

        if (dirty)
            self->forward2 ([] (auto& h) { return h.setDirty (true); });
    }

    std::mutex hostMutex;
    Vst::IComponentHandler* host = nullptr;
    Vst::IComponentHandler2* host2 = nullptr;
    std::atomic<int32> pendingFlags { 0 };
    std::atomic<bool> pendingDirty { false };
    std::atomic<bool> posted { false };

    /** Each posted delivery holds a reference, given back here whether or not it ran. */
    static void dropPosted (void* context) { static_cast<DeferringHandler*> (context)->release(); }
};

/** The controller as the host sees it: JUCE's, with every host call counted and the host's handler
    swapped for a deferring one. Interfaces other than these two are JUCE's own objects, handed out
    as they are: none of their calls makes JUCE call the host back. */
class ControllerGuard final : public CountedObject<Vst::IEditController, Vst::IConnectionPoint>
{
public:
    explicit ControllerGuard (Vst::IEditController* juceController) : inner (juceController)
    {
        if (inner->queryInterface (Vst::IConnectionPoint::iid, (void**) &innerConnection) != kResultOk)
            innerConnection = nullptr;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        if (sameIid (iid, Vst::IEditController::iid) || sameIid (iid, IPluginBase::iid) || sameIid (iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Vst::IEditController*> (this);
            return kResultOk;
        }

        if (sameIid (iid, Vst::IConnectionPoint::iid) && innerConnection != nullptr)
        {
            addRef();
            *obj = static_cast<Vst::IConnectionPoint*> (this);
            return kResultOk;
        }

        // Everything else, JUCE's private interface by which its audio module finds this
        // controller among them, is answered by JUCE's controller itself.
        return inner->queryInterface (iid, obj);
    }

    tresult PLUGIN_API initialize (FUnknown* context) override
    {
        InsideHostCall scope;
        return inner->initialize (context);
    }

    tresult PLUGIN_API terminate() override
    {
        InsideHostCall scope;
        const auto result = inner->terminate();
        dropHandler();
        return result;
    }

    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        InsideHostCall scope;
        return inner->setComponentState (state);
    }

    tresult PLUGIN_API setState (IBStream* state) override
    {
        InsideHostCall scope;
        return inner->setState (state);
    }

    tresult PLUGIN_API getState (IBStream* state) override
    {
        InsideHostCall scope;
        return inner->getState (state);
    }

    int32 PLUGIN_API getParameterCount() override
    {
        InsideHostCall scope;
        return inner->getParameterCount();
    }

    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override
    {
        InsideHostCall scope;
        return inner->getParameterInfo (index, info);
    }

    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override
    {
        InsideHostCall scope;
        return inner->getParamStringByValue (id, value, text);
    }

    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override
    {
        InsideHostCall scope;
        return inner->getParamValueByString (id, text, value);
    }

    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value) override
    {
        InsideHostCall scope;
        return inner->normalizedParamToPlain (id, value);
    }

    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        InsideHostCall scope;
        return inner->plainParamToNormalized (id, value);
    }

    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override
    {
        InsideHostCall scope;
        return inner->getParamNormalized (id);
    }

    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        InsideHostCall scope;
        return inner->setParamNormalized (id, value);
    }

    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* hostHandler) override
    {
        InsideHostCall scope;
        auto* replacement = hostHandler != nullptr ? new DeferringHandler (hostHandler) : nullptr;
        const auto result = inner->setComponentHandler (replacement);

        if (result != kResultOk && result != kResultTrue)
        {
            if (replacement != nullptr)
            {
                replacement->detach();
                replacement->release();
            }

            return result;
        }

        dropHandler();
        handler = replacement;
        return result;
    }

    IPlugView* PLUGIN_API createView (FIDString name) override
    {
        InsideHostCall scope;
        return inner->createView (name);
    }

    tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override
    {
        InsideHostCall scope;
        return innerConnection->connect (other);
    }

    tresult PLUGIN_API disconnect (Vst::IConnectionPoint* other) override
    {
        InsideHostCall scope;
        return innerConnection->disconnect (other);
    }

    tresult PLUGIN_API notify (Vst::IMessage* message) override
    {
        InsideHostCall scope;
        return innerConnection->notify (message);
    }

private:
    ~ControllerGuard() override
    {
        dropHandler();

        if (innerConnection != nullptr)
            innerConnection->release();

        inner->release();
    }

    void dropHandler()
    {
        if (handler == nullptr)
            return;

        handler->detach();
        handler->release();
        handler = nullptr;
    }

    Vst::IEditController* inner = nullptr;
    Vst::IConnectionPoint* innerConnection = nullptr;
    DeferringHandler* handler = nullptr;
};
} // namespace

Vst::IEditController* guardController (Vst::IEditController* juceController)
{
    return juceController != nullptr ? new ControllerGuard (juceController) : nullptr;
}
} // namespace tarnhollow::vst3
