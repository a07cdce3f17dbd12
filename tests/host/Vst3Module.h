// The built module opened by hand, the way a host's scanner does before any VST3 hosting library
// is involved, and the little a test needs to talk to its factory.
#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace Vst3Module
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

    /** ModuleEntry, then GetPluginFactory; nullptr if either fails. The caller releases it. */
    Steinberg::IPluginFactory* enterAndGetFactory() const
    {
        auto entry = symbol<bool (*) (void*)> ("ModuleEntry");
        auto getFactory = symbol<Steinberg::IPluginFactory* (*)()> ("GetPluginFactory");

        if (handle == nullptr || entry == nullptr || getFactory == nullptr || ! entry (handle))
            return nullptr;

        return getFactory();
    }
};

inline std::array<unsigned char, 16> bytesOf (const Steinberg::TUID tuid)
{
    std::array<unsigned char, 16> id {};
    std::memcpy (id.data(), tuid, 16);
    return id;
}

/** A growing memory stream, optionally one that is full after a number of bytes. */
class MemoryStream final : public Steinberg::IBStream
{
public:
    explicit MemoryStream (size_t capacityToUse = std::string::npos) : capacity (capacityToUse) {}

    std::string data;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** obj) override
    {
        if (std::memcmp (queriedIid, Steinberg::IBStream_iid, 16) == 0
            || std::memcmp (queriedIid, Steinberg::FUnknown_iid, 16) == 0)
        {
            *obj = this;
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // Owned by the test, on its stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto n = std::min ((size_t) std::max (numBytes, 0), data.size() - position);
        std::memcpy (buffer, data.data() + position, n);
        position += n;

        if (numBytesRead != nullptr)
            *numBytesRead = (Steinberg::int32) n;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        const auto n = std::min ((size_t) std::max (numBytes, 0), capacity - std::min (capacity, data.size()));
        data.append (static_cast<const char*> (buffer), n);
        position = data.size();

        if (numBytesWritten != nullptr)
            *numBytesWritten = (Steinberg::int32) n;

        return n == (size_t) numBytes ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (Steinberg::int64) position
                                                                      : (Steinberg::int64) data.size();

        if (base + pos < 0 || base + pos > (Steinberg::int64) data.size())
            return Steinberg::kResultFalse;

        position = (size_t) (base + pos);

        if (result != nullptr)
            *result = (Steinberg::int64) position;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        *pos = (Steinberg::int64) position;
        return Steinberg::kResultOk;
    }

private:
    size_t capacity;
    size_t position = 0;
};
} // namespace Vst3Module
