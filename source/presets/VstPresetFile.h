#pragma once

#include <cstdint>
#include <optional>
#include <string>

/** Steinberg's VST3 preset file (.vstpreset), which VST3 hosts' preset browsers read:

      offset  size  content
      0       4     'VST3'
      4       4     format version 1 (little-endian, as every number here)
      8       32    the audio processor's class ID, 32 upper-case hex digits in byte order
      40      8     offset of the chunk list
      48      ...   the chunks' data, back to back
      list    4+4   'List', number of entries, then per entry: 4-byte ID, 8-byte offset, 8-byte size

    The 'Comp' chunk holds the component state exactly as the plug-in's IComponent::getState
    writes it; hosts hand it back through IComponent::setState. The optional 'Info' chunk is XML
    metadata that browsers show. Plain C++, so the render command and the tests read it as the
    build writes it. */
namespace VstPresetFile
{
struct Contents
{
    std::string classId;        // 32 hex digits
    std::string componentState; // the 'Comp' chunk
    std::string metaInfo;       // the 'Info' chunk, empty when there is none
};

/** The file's bytes for a component state; metaInfo may be empty (no 'Info' chunk). */
std::string write (const Contents& contents);

/** Steinberg's metadata XML for a factory preset. */
std::string metaInfoXml (const std::string& pluginName, const std::string& category, const std::string& presetName);

/** The file's chunks, or nothing and the reason in error (what a user can act on: truncated,
    not a VST3 preset, a chunk beyond the end, no component state). The class ID is returned, not
    judged: whose preset it is is the caller's question. */
std::optional<Contents> read (const std::string& bytes, std::string& error);
} // namespace VstPresetFile
