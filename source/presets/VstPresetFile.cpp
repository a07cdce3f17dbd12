/*
 * Builds and parses the bytes of a VST3 preset held in a std::string, without touching the disk.
 * write puts down a 48-byte header, then the chunks, then the list that locates them; the list's
 * position is known only at the end and is patched back into the header. read follows the same
 * path in reverse, from header to list to chunks, checks counts and offsets against the size of
 * the input before using them, and gives up at the first fault. metaInfoXml makes text that a
 * caller can put into Contents::metaInfo before it calls write.
 */
#include "VstPresetFile.h"

#include <cstring>
#include <vector>

namespace VstPresetFile
{
namespace
{
constexpr size_t classIdLength = 32;
// 4 + 4 + 32 + 8 = 48 bytes. It is also the lowest offset at which read accepts a chunk list.
constexpr size_t headerSize = 4 + 4 + classIdLength + 8;
constexpr size_t listEntrySize = 4 + 8 + 8;
constexpr std::int32_t formatVersion = 1;

// Steinberg's reader stops at 128 entries; a larger count is damage, not a bigger preset.
constexpr std::int32_t maximumEntries = 128;

// Puts the least significant byte first whatever the machine's own order: the 32-bit value 1
// becomes 01 00 00 00.
template <typename Int>
void append (std::string& out, Int value)
{
    for (size_t i = 0; i < sizeof (Int); ++i)
        out += (char) (unsigned char) ((std::uint64_t) value >> (8 * i));
}

// Does no bounds check: the caller must already know that offset + sizeof (Int) lies within bytes.
// The step through unsigned char keeps a byte such as 0xF0 from being sign-extended over the
// higher ones.
template <typename Int>
Int readAt (const std::string& bytes, size_t offset)
{
    std::uint64_t value = 0;

    for (size_t i = 0; i < sizeof (Int); ++i)
        value |= (std::uint64_t) (unsigned char) bytes[offset + i] << (8 * i);

    return (Int) value;
}

// Goes over the source text once, so the '&' of an entity it has just written is not escaped
// again. Bytes of multi-byte UTF-8 characters pass through unchanged.
std::string escapedAttribute (const std::string& text)
{
    std::string out;

    for (const auto c : text)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }

    return out;
}
} // namespace

std::string write (const Contents& contents)
{
    struct Entry
    {
        const char* id;
        std::uint64_t offset, size;
    };

    std::string out = "VST3";
    append (out, formatVersion);
    // The ID field must be exactly 32 characters or the offsets after it would shift: a longer ID
    // is cut, a shorter one is filled up with '0' on the right.
    out += contents.classId.substr (0, classIdLength);
    out.resize (8 + classIdLength, '0');
    const auto listOffsetAt = out.size();
    // Eight bytes kept free at offset 40 for the list's position, filled in at the end.
    append (out, (std::int64_t) 0);

    std::vector<Entry> entries;
    // The offset is taken before the data is appended. An empty state still gets its entry, with
    // size 0, so read finds a 'Comp' chunk. With 100 bytes of state and no metadata, 'Comp' starts
    // at 48, the list at 148, and the file is 148 + 8 + 20 = 176 bytes long.
    entries.push_back ({ "Comp", out.size(), contents.componentState.size() });
    out += contents.componentState;

    if (! contents.metaInfo.empty())
    {
        entries.push_back ({ "Info", out.size(), contents.metaInfo.size() });
        out += contents.metaInfo;
    }

    const auto listOffset = (std::int64_t) out.size();
    out += "List";
    append (out, (std::int32_t) entries.size());

    for (const auto& entry : entries)
    {
        out.append (entry.id, 4);
        append (out, (std::int64_t) entry.offset);
        append (out, (std::int64_t) entry.size);
    }

    // Overwrites the reserved bytes in place, in the byte order append uses; appending here would
    // put them after the list.
    for (size_t i = 0; i < 8; ++i)
        out[listOffsetAt + i] = (char) (unsigned char) ((std::uint64_t) listOffset >> (8 * i));

    return out;
}

std::string metaInfoXml (const std::string& pluginName, const std::string& category, const std::string& presetName)
{
    auto attribute = [] (const char* id, const std::string& value)
    {
        return std::string ("\t<Attribute id=\"") + id + "\" value=\"" + escapedAttribute (value)
               + "\" type=\"string\" flags=\"writeProtected\"/>\n";
    };

    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n" + attribute ("MediaType", "VstPreset")
           + attribute ("PlugInName", pluginName) + attribute ("PlugInCategory", category)
           + attribute ("Name", presetName) + "</MetaInfo>\n";
}

// error is written only on failure, so a caller should look at the returned optional and not at
// the text.
std::optional<Contents> read (const std::string& bytes, std::string& error)
{
    if (bytes.size() < 4 || bytes.compare (0, 4, "VST3") != 0)
    {
        error = bytes.empty() ? "the file is empty" : "not a VST3 preset (it does not begin with 'VST3')";
        return std::nullopt;
    }

    if (bytes.size() < headerSize)
    {
        error = "truncated: " + std::to_string (bytes.size()) + " bytes, shorter than the "
                + std::to_string (headerSize) + "-byte header";
        return std::nullopt;
    }

    if (const auto version = readAt<std::int32_t> (bytes, 4); version != formatVersion)
    {
        error = "format version " + std::to_string (version) + ", not 1";
        return std::nullopt;
    }

    Contents contents;
    contents.classId = bytes.substr (8, classIdLength);

    const auto listOffset = readAt<std::int64_t> (bytes, 8 + classIdLength);

    // A negative offset already fails the first comparison, so the unsigned sum sees only values
    // from 48 up. The 8 bytes are the 'List' tag and the entry count, both read below.
    if (listOffset < (std::int64_t) headerSize || (std::uint64_t) listOffset + 8 > bytes.size())
    {
        error = "truncated: its chunk list should start at byte " + std::to_string (listOffset) + " of "
                + std::to_string (bytes.size());
        return std::nullopt;
    }

    if (bytes.compare ((size_t) listOffset, 4, "List") != 0)
    {
        error = "damaged: no chunk list where the header says it is";
        return std::nullopt;
    }

    const auto count = readAt<std::int32_t> (bytes, (size_t) listOffset + 4);

    if (count < 1 || count > maximumEntries)
    {
        error = "damaged: its chunk list has " + std::to_string (count) + " entries";
        return std::nullopt;
    }

    if ((std::uint64_t) listOffset + 8 + (std::uint64_t) count * listEntrySize > bytes.size())
    {
        error = "truncated: its chunk list is cut off";
        return std::nullopt;
    }

    bool haveComponentState = false;

    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto at = (size_t) listOffset + 8 + (size_t) i * listEntrySize;
        const auto id = bytes.substr (at, 4);
        const auto offset = readAt<std::int64_t> (bytes, at + 4);
        const auto size = readAt<std::int64_t> (bytes, at + 12);

        // Both numbers are known to be non-negative when they are added, so the unsigned sum
        // cannot wrap round. The check also keeps offset within what substr accepts.
        if (offset < 0 || size < 0 || (std::uint64_t) offset + (std::uint64_t) size > bytes.size())
        {
            error = "truncated: its '" + id + "' chunk runs past the end of the file";
            return std::nullopt;
        }

        // Of several chunks with the same ID the last one wins. Other IDs are passed over, but
        // their ranges have been checked all the same.
        if (id == "Comp")
        {
            contents.componentState = bytes.substr ((size_t) offset, (size_t) size);
            haveComponentState = true;
        }
        else if (id == "Info")
        {
            contents.metaInfo = bytes.substr ((size_t) offset, (size_t) size);
        }
    }

    // A flag rather than a test for an empty string, because a 'Comp' chunk of size 0 counts as
    // present.
    if (! haveComponentState)
    {
        error = "it holds no plug-in state (no 'Comp' chunk)";
        return std::nullopt;
    }

    return contents;
}
} // namespace VstPresetFile
