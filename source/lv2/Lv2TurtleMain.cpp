// Writes the LV2 bundle's description (manifest.ttl, Tarnhollow.ttl) from the parameter table and
// the space catalogue, so the ports a host reads can never drift from the processor's parameters,
// and its factory presets (presets.ttl) from the presets' table.
//
//   tarnhollow-lv2-ttl <bundle folder>

#include "Lv2Ports.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "presets/PluginFaults.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{
/** A Turtle decimal: "50.0", not "50", which would read as an integer. */
std::string decimal (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.9g", value);
    std::string s (text);

    if (s.find_first_of (".eE") == std::string::npos)
        s += ".0";

    return s;
}

std::string quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").toStdString() + "\"";
}

const std::map<std::string, std::string> unitOf {
    { "reverb", "units:pc" }, { "lofi", "units:pc" },   { "input", "units:db" },
    { "predelay", "units:ms" }, { "length", "units:pc" }, { "width", "units:pc" },
    { "preamp", "units:db" },  { "noise", "units:pc" },  { "flutter", "units:pc" },
    { "output", "units:db" },
};

void writeControlPort (std::ostream& os, int index, const ContinuousParameter& p)
{
    os << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
       << "\t\tlv2:index " << index << " ;\n"
       << "\t\tlv2:symbol \"" << p.id << "\" ;\n"
       << "\t\tlv2:name " << quoted (p.name) << " ;\n"
       << "\t\tlv2:default " << decimal (p.defaultValue) << " ;\n"
       << "\t\tlv2:minimum " << decimal (p.minimum) << " ;\n"
       << "\t\tlv2:maximum " << decimal (p.maximum);

    if (auto unit = unitOf.find (p.id); unit != unitOf.end())
        os << " ;\n\t\tunits:unit " << unit->second;

    os << "\n";
}

void writeSpacePort (std::ostream& os, int index)
{
    const auto& names = TarnhollowAudioProcessor::spaceNames;

    os << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
       << "\t\tlv2:index " << index << " ;\n"
       << "\t\tlv2:symbol \"space\" ;\n"
       << "\t\tlv2:name \"Space\" ;\n"
       << "\t\tlv2:default 0 ;\n"
       << "\t\tlv2:minimum 0 ;\n"
       << "\t\tlv2:maximum " << (names.size() - 1) << " ;\n"
       << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n"
       << "\t\tlv2:scalePoint";

    for (int i = 0; i < names.size(); ++i)
        os << (i == 0 ? " " : " , ") << "[ rdfs:label " << quoted (names[i]) << " ; rdf:value " << i << " ]";

    os << "\n";
}

std::string pluginTurtle()
{
    std::ostringstream os;
    os << "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
          "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
          "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
          "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
          "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
          "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
          "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
          "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
          "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
          "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
          "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

    const auto version = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");

    os << "<" << Lv2Ports::pluginUri << ">\n"
       << "\ta lv2:Plugin , lv2:ReverbPlugin ;\n"
       << "\tdoap:name \"" << JucePlugin_Name << "\" ;\n"
       << "\trdfs:comment \"" << JucePlugin_Desc << "\" ;\n"
       << "\tdoap:maintainer [\n"
       << "\t\tfoaf:name \"" << JucePlugin_Manufacturer << "\" ;\n"
       << "\t\tfoaf:homepage <" << JucePlugin_ManufacturerWebsite << "> ;\n"
       << "\t\tfoaf:mbox <mailto:" << JucePlugin_ManufacturerEmail << ">\n"
       << "\t] ;\n"
       << "\tdoap:release [ doap:revision \"" << JucePlugin_VersionString << "\" ] ;\n"
       << "\tlv2:minorVersion " << version[1].getIntValue() << " ;\n"
       << "\tlv2:microVersion " << version[2].getIntValue() << " ;\n"
       << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
       << "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
       << "\tui:ui <" << Lv2Ports::uiUri << "> ;\n"
       << "\tlv2:port [\n";

    int index = 0;

    for (size_t i = 0; i < ParameterTable::continuous.size(); ++i)
    {
        if ((int) i == ParameterTable::spaceIndexInHostOrder)
        {
            writeSpacePort (os, index++);
            os << "\t] , [\n";
        }

        writeControlPort (os, index++, ParameterTable::continuous[i]);
        os << "\t] , [\n";
    }

    jassert (index == (int) Lv2Ports::numControls);

    for (int i = 0; i < 4; ++i)
    {
        os << "\t\ta lv2:" << (i < 2 ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
           << "\t\tlv2:index " << (Lv2Ports::firstAudioInput + (unsigned) i) << " ;\n"
           << "\t\tlv2:symbol \"" << Lv2Ports::audioSymbols[i] << "\" ;\n"
           << "\t\tlv2:name \"" << Lv2Ports::audioNames[i] << "\"\n"
           << "\t] , [\n";
    }

    // Hosts set it while they export (Ardour among them); the plug-in then builds a change of space
    // in the block that asks for it. Not a setting of the user's.
    os << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
       << "\t\tlv2:index " << Lv2Ports::freewheelPort << " ;\n"
       << "\t\tlv2:symbol \"" << Lv2Ports::freewheelSymbol << "\" ;\n"
       << "\t\tlv2:name \"Freewheel\" ;\n"
       << "\t\tlv2:designation lv2:freeWheeling ;\n"
       << "\t\tlv2:portProperty lv2:toggled , pprop:notOnGUI ;\n"
       << "\t\tlv2:default 0 ;\n"
       << "\t\tlv2:minimum 0 ;\n"
       << "\t\tlv2:maximum 1\n"
       << "\t] .\n";

    // The editor. It needs the host's window to live in (see Lv2Ui.cpp); the rest is optional:
    // without resize the host learns the size from the window, without touch automation just sees
    // the writes, without the scale option it is drawn at 800 x 600. It idles through the
    // interface hosts look up by extension data; nothing is drawn there (JUCE's own thread
    // draws), it only hands the controls' writes to the host on the host's UI thread. A host
    // that changes its scale later sets the option again through the options interface.
    os << "\n<" << Lv2Ports::uiUri << ">\n"
       << "\ta ui:X11UI ;\n"
       << "\tlv2:binary <" << Lv2Ports::binaryName << "> ;\n"
       << "\tlv2:requiredFeature ui:parent ;\n"
       << "\tlv2:optionalFeature ui:resize , ui:touch , ui:idleInterface , ui:noUserResize , urid:map , opts:options ;\n"
       << "\topts:supportedOption ui:scaleFactor ;\n"
       << "\tlv2:extensionData ui:idleInterface , opts:interface .\n";

    return os.str();
}

std::string presetUri (const FactoryPresets::Preset& preset)
{
    return std::string (Lv2Ports::pluginUri) + "#preset-" + FactoryPresets::slug (preset.name);
}

/** Each preset sets the eleven parameter ports and no other: the free-wheeling port is the host's
    to set, and a preset that cleared it would stop an export's in-block loading. "space" takes
    the index of the named space, the value of its scale point. */
std::string presetsTurtle()
{
    std::ostringstream os;
    os << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
          "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
          "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";

    for (const auto& preset : FactoryPresets::all())
    {
        os << "\n<" << presetUri (preset) << ">\n"
           << "\ta pset:Preset ;\n"
           << "\tlv2:appliesTo <" << Lv2Ports::pluginUri << "> ;\n"
           << "\trdfs:label " << quoted (preset.name) << " ;\n"
           << "\trdfs:comment " << quoted (preset.purpose) << " ;\n"
           << "\tlv2:port";

        auto port = [&os, first = true] (const char* symbol, const std::string& value) mutable
        {
            os << (first ? " " : " , ") << "[\n\t\tlv2:symbol \"" << symbol << "\" ;\n\t\tpset:value " << value << "\n\t]";
            first = false;
        };

        for (const auto& setting : preset.settings)
            port (setting.id, decimal (setting.value));

        port ("space", decimal (TarnhollowAudioProcessor::spaceNames.indexOf (preset.space)));
        os << " .\n";
    }

    return os.str();
}

std::string manifestTurtle()
{
    std::ostringstream os;
    os << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
          "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
          "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
          "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
       << "<" << Lv2Ports::pluginUri << ">\n"
       << "\ta lv2:Plugin ;\n"
       << "\tlv2:binary <" << Lv2Ports::binaryName << "> ;\n"
       << "\trdfs:seeAlso <Tarnhollow.ttl> .\n\n"
       << "<" << Lv2Ports::uiUri << ">\n"
       << "\ta ui:X11UI ;\n"
       << "\tlv2:binary <" << Lv2Ports::binaryName << "> ;\n"
       << "\trdfs:seeAlso <Tarnhollow.ttl> .\n";

    // Hosts list a plug-in's presets from the manifest and read each one's ports on demand.
    for (const auto& preset : FactoryPresets::all())
        os << "\n<" << presetUri (preset) << ">\n"
           << "\ta pset:Preset ;\n"
           << "\tlv2:appliesTo <" << Lv2Ports::pluginUri << "> ;\n"
           << "\trdfs:seeAlso <presets.ttl> .\n";

    return os.str();
}

bool write (const std::string& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool> (out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <bundle folder>\n", argv[0]);
        return 2;
    }

    const auto faults = FactoryPresets::faultsAgainstPlugin();

    for (const auto& fault : faults)
        std::fprintf (stderr, "tarnhollow-lv2-ttl: preset %s\n", fault.c_str());

    if (! faults.empty())
        return 1;

    const std::string folder (argv[1]);

    if (! write (folder + "/manifest.ttl", manifestTurtle()) || ! write (folder + "/Tarnhollow.ttl", pluginTurtle())
        || ! write (folder + "/presets.ttl", presetsTurtle()))
    {
        std::fprintf (stderr, "could not write the description into %s\n", argv[1]);
        return 1;
    }

    return 0;
}
