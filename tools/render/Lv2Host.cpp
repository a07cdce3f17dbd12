/*
 * Loads one LV2 bundle through lilv, starts its plug-in and runs it on audio blocks in place. Impl
 * holds what the plug-in points into: the feature structs, the options and one float for each
 * control port. setControl(), state and presets all work on those same floats, which the plug-in
 * reads when it runs. load() builds everything in a fixed order, ports first, then options, the
 * instance and the connections; activate() belongs before process().
 */
#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <map>
#include <mutex>

namespace
{
/** URIDs as hosts hand them out: stable for the life of the host, thread-safe. */
struct UridTable
{
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // IDs start at 1 because LV2 reserves 0 for a failed mapping. The first URI gets 1, the
        // second 2; a known URI keeps its old ID, since emplace() then changes nothing.
        auto [it, inserted] = ids.emplace (uri, (LV2_URID) (ids.size() + 1));
        if (inserted)
            uris.push_back (it->first.c_str());
        return it->second;
    }

    const char* unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // ID n sits at index n - 1. 0 and IDs that were never handed out give null.
        return id >= 1 && id <= uris.size() ? uris[id - 1] : nullptr;
    }

    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    // Points at the keys inside ids. A std::map does not move its entries when it grows, so the
    // pointers stay good as long as nothing is erased.
    std::vector<const char*> uris;
};

// Meant for nodes that lilv hands over to the caller. Nodes that lilv keeps for itself, such as a
// plug-in's URI, must stay plain pointers or they would be freed twice.
struct NodeDeleter
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// A null node gives an empty string, so callers can pass on an optional lookup without testing it.
juce::String text (const LilvNode* node)
{
    return node != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (node)) : juce::String();
}
} // namespace

struct Lv2Host::Impl
{
    ~Impl()
    {
        // The instance goes before the world, which owns the plug-in's description. When load()
        // gives up early there is no instance yet, and only the world is freed.
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

        lilv_world_free (world);
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = false;
    juce::File bundle;
    int maxBlock = 0;

    UridTable urids;
    // The handle is this Impl, and the features below point at its members, so an Impl must keep
    // its address once the plug-in has been started.
    LV2_URID_Map mapFeatureData { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Impl*> (h)->urids.map (uri); } };
    LV2_URID_Unmap unmapFeatureData { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Impl*> (h)->urids.unmap (id); } };
    int32_t blockLength = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &mapFeatureData };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmapFeatureData };
    // The data pointer stays null until load() has filled the options, because only then is the
    // address of the vector's storage settled.
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    // Promises the plug-in that no block is longer than the stated maximum; process() asserts that
    // the caller keeps to it.
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The plug-in finds the end of the list by the null pointer, so a new feature goes before it
    // and the array size grows with it.
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    // These three vectors run in parallel: entry i of each describes the same control, and
    // findControl() returns that i. An entry must be added to all of them together.
    std::vector<Control> controls;
    std::vector<uint32_t> controlPortIndex;
    std::vector<float> controlValues;
    std::vector<uint32_t> audioIns, audioOuts;
    // Indexed by port number, unlike controlValues, so most ports leave their slot unused.
    std::vector<float> unusedOutputs;
    int freewheelIndex = -1;
    float freewheeling = 0.0f;

    int findControl (const std::string& symbol) const
    {
        for (size_t i = 0; i < controls.size(); ++i)
            if (controls[i].symbol == symbol)
                return (int) i;
        return -1;
    }
};

Lv2Host::Lv2Host (std::unique_ptr<Impl> i) : impl (std::move (i)) {}
Lv2Host::~Lv2Host() = default;

std::unique_ptr<Lv2Host> Lv2Host::load (const juce::File& bundle, double sampleRate, int maxBlock, juce::String& error)
{
    if (! bundle.isDirectory() || ! bundle.getChildFile ("manifest.ttl").existsAsFile())
    {
        error = "no LV2 bundle at " + bundle.getFullPathName() + " (build and install it first)";
        return nullptr;
    }

    // Declared before the nodes in this function, so on a return they are freed first, while the
    // world they belong to still exists.
    auto impl = std::make_unique<Impl>();
    impl->bundle = bundle;
    impl->maxBlock = maxBlock;
    auto* world = impl->world;

    // LV2 bundle URIs end in a slash. Without it lilv would not resolve the bundle's files
    // properly, and the comparison with each plug-in's bundle URI below would fail.
    const auto path = juce::File::addTrailingSeparator (bundle.getFullPathName());
    Node bundleUri (lilv_new_file_uri (world, nullptr, path.toRawUTF8()));
    lilv_world_load_plugin_classes (world);
    lilv_world_load_bundle (world, bundleUri.get());

    const auto* plugins = lilv_world_get_all_plugins (world);
    LILV_FOREACH (plugins, it, plugins)
    {
        const auto* candidate = lilv_plugins_get (plugins, it);
        // The world can list plug-ins from other places too, so the bundle decides. If the bundle
        // holds several, the first one listed is used.
        if (lilv_node_equals (lilv_plugin_get_bundle_uri (candidate), bundleUri.get()))
        {
            impl->plugin = candidate;
            break;
        }
    }

    if (impl->plugin == nullptr)
    {
        error = bundle.getFullPathName() + " holds no LV2 plug-in";
        return nullptr;
    }

    const auto* plugin = impl->plugin;
    Node audioPort (lilv_new_uri (world, LV2_CORE__AudioPort));
    Node controlPort (lilv_new_uri (world, LV2_CORE__ControlPort));
    Node inputPort (lilv_new_uri (world, LV2_CORE__InputPort));
    Node optional (lilv_new_uri (world, LV2_CORE__connectionOptional));
    Node freeWheeling (lilv_new_uri (world, LV2_CORE__freeWheeling));

    // The host's own port, not a setting: it says whether the host runs faster than real time.
    const auto* freewheelPort = lilv_plugin_get_port_by_designation (plugin, inputPort.get(), freeWheeling.get());

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // Filled by port number for the whole plug-in at once; the entries of audio ports are not
    // read.
    std::vector<float> minimum (numPorts), maximum (numPorts), defaults (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());

    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, inputPort.get());

        if (lilv_port_is_a (plugin, port, audioPort.get()))
        {
            (isInput ? impl->audioIns : impl->audioOuts).push_back (p);
        }
        else if (port == freewheelPort)
        {
            // This port is a control input too, so it has to be caught before the control branch.
            // It stays out of controls, and thus setControl(), saved state and presets do not
            // reach it.
            impl->freewheelIndex = (int) p;
        }
        else if (lilv_port_is_a (plugin, port, controlPort.get()) && isInput)
        {
            Control c;
            // lilv keeps the symbol, so it is not wrapped in a Node, while the name below is
            // handed over and has to be freed.
            c.symbol = text (lilv_port_get_symbol (plugin, port)).toStdString();
            Node name (lilv_port_get_name (plugin, port));
            c.name = text (name.get()).toStdString();
            c.minimum = minimum[p];
            c.maximum = maximum[p];
            c.defaultValue = defaults[p];

            // Null when the port names no particular values; scalePoints then stays empty.
            if (auto* points = lilv_port_get_scale_points (plugin, port))
            {
                LILV_FOREACH (scale_points, sp, points)
                {
                    const auto* point = lilv_scale_points_get (points, sp);
                    c.scalePoints.emplace_back (lilv_node_as_float (lilv_scale_point_get_value (point)),
                                                text (lilv_scale_point_get_label (point)).toStdString());
                }
                lilv_scale_points_free (points);
            }

            impl->controls.push_back (c);
            impl->controlPortIndex.push_back (p);
            // Addresses into this vector are handed out only after the loop, because push_back()
            // may move its storage. After that it must not grow.
            impl->controlValues.push_back (c.defaultValue);
        }
        else if (! lilv_port_has_property (plugin, port, optional.get()) && ! lilv_port_is_a (plugin, port, controlPort.get()))
        {
            // Reached by a port that is neither audio nor control and not marked optional, such as
            // a required atom port. An optional port of that kind is skipped and stays
            // unconnected, while a control output gets its place further down.
            error = "port " + juce::String (p) + " of " + text (lilv_plugin_get_uri (plugin)) + " has a type this host does not offer";
            return nullptr;
        }
    }

    impl->blockLength = maxBlock;
    const auto atomInt = impl->urids.map (LV2_ATOM__Int);
    // Both sizes point at the one blockLength, so the plug-in is told that the usual block is as
    // long as the longest. The entry of zeros ends the list.
    impl->options = {
        { LV2_OPTIONS_INSTANCE, 0, impl->urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &impl->blockLength },
        { LV2_OPTIONS_INSTANCE, 0, impl->urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &impl->blockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // Must come after the options are complete and before the plug-in is started, which may read
    // them right away.
    impl->optionsFeature.data = impl->options.data();

    impl->instance = lilv_plugin_instantiate (plugin, sampleRate, impl->features);

    if (impl->instance == nullptr)
    {
        error = "the plug-in in " + bundle.getFullPathName() + " refused to start";
        return nullptr;
    }

    // Control ports point at our values for the life of the instance; output ports that the
    // caller never reads (latency and the like) get a place to write to.
    for (size_t i = 0; i < impl->controls.size(); ++i)
        lilv_instance_connect_port (impl->instance, impl->controlPortIndex[i], &impl->controlValues[i]);

    if (impl->freewheelIndex >= 0)
        lilv_instance_connect_port (impl->instance, (uint32_t) impl->freewheelIndex, &impl->freewheeling);

    // Sized once before any address is taken, since a later resize could move the floats the
    // plug-in writes to.
    impl->unusedOutputs.resize (numPorts);
    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, p);
        if (lilv_port_is_a (plugin, port, controlPort.get()) && ! lilv_port_is_a (plugin, port, inputPort.get()))
            lilv_instance_connect_port (impl->instance, p, &impl->unusedOutputs[p]);
    }

    // Only the pointer moves. The Impl stays where it is, so the addresses given to the plug-in
    // remain valid.
    return std::unique_ptr<Lv2Host> (new Lv2Host (std::move (impl)));
}

juce::String Lv2Host::getUri() const { return text (lilv_plugin_get_uri (impl->plugin)); }
juce::String Lv2Host::getBundlePath() const { return impl->bundle.getFullPathName(); }

juce::String Lv2Host::getName() const
{
    // lilv hands over a new node for the name, so it is owned here, unlike the URI in getUri().
    Node name (lilv_plugin_get_name (impl->plugin));
    return text (name.get());
}

juce::String Lv2Host::getVersion() const
{
    // The release's own number when the bundle gives one, else LV2's minor.micro.
    Node releaseUri (lilv_new_uri (impl->world, "http://usefulinc.com/ns/doap#release"));
    Node revisionUri (lilv_new_uri (impl->world, "http://usefulinc.com/ns/doap#revision"));
    Node release (lilv_world_get (impl->world, lilv_plugin_get_uri (impl->plugin), releaseUri.get(), nullptr));

    if (release != nullptr)
    {
        // The release is a node of its own in the bundle's data, and the number is its revision,
        // so two lookups are needed. A release without a revision falls through to LV2's numbers.
        Node revision (lilv_world_get (impl->world, release.get(), revisionUri.get(), nullptr));
        if (revision != nullptr)
            return text (revision.get());
    }

    Node minorUri (lilv_new_uri (impl->world, LV2_CORE__minorVersion));
    Node microUri (lilv_new_uri (impl->world, LV2_CORE__microVersion));
    Node minor (lilv_world_get (impl->world, lilv_plugin_get_uri (impl->plugin), minorUri.get(), nullptr));
    Node micro (lilv_world_get (impl->world, lilv_plugin_get_uri (impl->plugin), microUri.get(), nullptr));
    // A minor of 2 and a micro of 4 give "2.4".
    return text (minor.get()) + "." + text (micro.get());
}

const std::vector<Lv2Host::Control>& Lv2Host::getControls() const { return impl->controls; }
int Lv2Host::getNumAudioInputs() const { return (int) impl->audioIns.size(); }
int Lv2Host::getNumAudioOutputs() const { return (int) impl->audioOuts.size(); }

bool Lv2Host::setControl (const std::string& symbol, float value)
{
    const int i = impl->findControl (symbol);
    if (i < 0)
        return false;
    // The port is connected to this float, so the plug-in sees the new value at its next run
    // without another call. It is stored as given and not limited to the control's minimum and
    // maximum.
    impl->controlValues[(size_t) i] = value;
    return true;
}

// Without a freewheel port nothing is connected to this float, and the call has no effect on the
// plug-in.
void Lv2Host::setFreewheeling (bool offline) { impl->freewheeling = offline ? 1.0f : 0.0f; }

float Lv2Host::getControl (const std::string& symbol) const
{
    const int i = impl->findControl (symbol);
    // An unknown symbol reads as 0, the same as a control that stands at 0; the list from
    // getControls() tells the two apart.
    return i < 0 ? 0.0f : impl->controlValues[(size_t) i];
}

void Lv2Host::activate()
{
    // The flag keeps activation and deactivation in pairs, so a repeated call does not reach the
    // plug-in. ~Impl relies on it as well.
    if (! impl->active)
        lilv_instance_activate (impl->instance);
    impl->active = true;
}

void Lv2Host::deactivate()
{
    if (impl->active)
        lilv_instance_deactivate (impl->instance);
    impl->active = false;
}

void Lv2Host::process (juce::AudioBuffer<float>& block)
{
    // The plug-in was told this limit when it was started and may have sized its own buffers by
    // it. The block also needs at least one channel.
    jassert (block.getNumSamples() <= impl->maxBlock);

    // In place, as many hosts run their effects: inputs and outputs share the block's memory.
    for (size_t i = 0; i < impl->audioIns.size(); ++i)
        lilv_instance_connect_port (impl->instance, impl->audioIns[i],
                                    block.getWritePointer (juce::jmin ((int) i, block.getNumChannels() - 1)));
    // Ports beyond the block's channels share its last one: on a mono block both outputs of a
    // stereo plug-in go to channel 0, and the second may overwrite the first. Channels beyond the
    // ports are left as they are.
    for (size_t i = 0; i < impl->audioOuts.size(); ++i)
        lilv_instance_connect_port (impl->instance, impl->audioOuts[i],
                                    block.getWritePointer (juce::jmin ((int) i, block.getNumChannels() - 1)));

    // The ports were connected anew above because each block can lie at another address.
    lilv_instance_run (impl->instance, (uint32_t) block.getNumSamples());
}

std::string Lv2Host::saveState()
{
    // lilv asks for each control by symbol and gets the address of our float, with its size and
    // type. Null for a symbol outside controls means there is no value to store.
    auto getValue = [] (const char* symbol, void* user, uint32_t* size, uint32_t* type) -> const void*
    {
        auto* self = static_cast<Impl*> (user);
        const int i = self->findControl (symbol);
        if (i < 0)
            return nullptr;
        *size = sizeof (float);
        *type = self->urids.map (LV2_ATOM__Float);
        return &self->controlValues[(size_t) i];
    };

    auto* state = lilv_state_new_from_instance (impl->plugin, impl->instance, &impl->mapFeatureData,
                                                nullptr, nullptr, nullptr, nullptr, getValue, impl.get(),
                                                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, impl->features);
    if (state == nullptr)
        return {};

    char* turtle = lilv_state_to_string (impl->world, &impl->mapFeatureData, &impl->unmapFeatureData, state,
                                         "urn:tarnhollow:state", nullptr);
    // The text is copied before lilv's own is freed, and null is tested first because a
    // std::string cannot be built from it. An empty result means that saving failed.
    std::string result = turtle != nullptr ? turtle : "";
    lilv_free (turtle);
    lilv_state_free (state);
    return result;
}

namespace
{
// Takes over the state and frees it, so a caller must not use it afterwards. Values land in
// controlValues, where the connected ports pick them up; controls the state does not mention keep
// their value.
void restorePortValues (Lv2Host::Impl& impl, LilvState* state)
{
    auto setValue = [] (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
    {
        auto* self = static_cast<Lv2Host::Impl*> (user);
        const int i = self->findControl (symbol);
        // Only a value of float size and type is taken. One stored as another type, or for an
        // unknown symbol, is skipped, and the rest are still restored.
        if (i >= 0 && size == sizeof (float) && type == self->urids.map (LV2_ATOM__Float))
            self->controlValues[(size_t) i] = *static_cast<const float*> (value);
    };

    lilv_state_restore (state, impl.instance, setValue, &impl, 0, impl.features);
    lilv_state_free (state);
}
} // namespace

bool Lv2Host::restoreState (const std::string& turtle)
{
    // Text that does not parse gives null, and the controls then stay as they were. True means
    // that a state was read, not that each symbol in it was found.
    auto* state = lilv_state_new_from_string (impl->world, &impl->mapFeatureData, turtle.c_str());
    if (state == nullptr)
        return false;

    restorePortValues (*impl, state);
    return true;
}

std::vector<Lv2Host::Preset> Lv2Host::getPresets() const
{
    std::vector<Preset> presets;
    Node presetClass (lilv_new_uri (impl->world, LV2_PRESETS__Preset));
    Node labelUri (lilv_new_uri (impl->world, LILV_NS_RDFS "label"));
    auto* related = lilv_plugin_get_related (impl->plugin, presetClass.get());

    LILV_FOREACH (nodes, it, related)
    {
        // The node belongs to the related collection, which is freed after the loop, so it must
        // not be wrapped in a Node.
        const auto* preset = lilv_nodes_get (related, it);
        // As jalv does: the manifest names each preset, its own file says the rest.
        lilv_world_load_resource (impl->world, preset);
        Node label (lilv_world_get (impl->world, preset, labelUri.get(), nullptr));
        // A preset without a label is still listed, with an empty name, and can be applied by its
        // URI.
        presets.push_back ({ lilv_node_as_uri (preset), text (label.get()).toStdString() });
    }

    lilv_nodes_free (related);
    return presets;
}

bool Lv2Host::applyPreset (const std::string& uri)
{
    Node preset (lilv_new_uri (impl->world, uri.c_str()));
    // Loaded here as well, so a preset can be applied without a call to getPresets() before it.
    lilv_world_load_resource (impl->world, preset.get());
    auto* state = lilv_state_new_from_world (impl->world, &impl->mapFeatureData, preset.get());
    if (state == nullptr)
        return false;

    restorePortValues (*impl, state);
    return true;
}
