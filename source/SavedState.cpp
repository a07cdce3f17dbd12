#include "PluginProcessor.h"
#include "NumberText.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** Text that JUCE's parser cannot be trusted with, none of which this plug-in ever writes:
    - a document type declaration: an entity it defines is expanded recursively without limit, so
      sixty bytes with an entity that names itself overflow the stack of the host's thread;
    - a processing instruction after the XML declaration: inside an element and followed by text
      it sends the reader back to where it started, over and over ("<P><?x?>a</P>" never returns);
    - more than a thousand "<": the reader recurses once per nesting level, and some forty
      thousand levels overflow the stack. Ours have fourteen "<" in all. */
bool isSafeToParse (const juce::String& text)
{
    if (text.contains ("<!DOCTYPE"))
        return false;

    auto afterDeclaration = text.trimStart();

    if (afterDeclaration.startsWith ("<?xml"))
        afterDeclaration = afterDeclaration.fromFirstOccurrenceOf ("?>", false, false);

    if (afterDeclaration.contains ("<?"))
        return false;

    // A character reference left unfinished at the very end ("&#x4") makes the reader step over
    // the string's terminating zero.
    if (text.lastIndexOfChar ('&') > text.lastIndexOfChar (';'))
        return false;

    constexpr int maxTags = 1000;
    int tags = 0;

    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
        if (*c == '<' && ++tags > maxTags)
            return false;

    return true;
}

/** Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing past
    U+10FFFF, no sequence cut short. JUCE's own check only counts continuation bytes; an overlong
    form passes it, and JUCE then sizes a copy of the text by the shorter re-encoded length while
    copying the longer original bytes: a heap overflow in the first substring taken. */
bool isWellFormedUtf8 (const char* text, int numBytes) noexcept
{
    const auto* b = reinterpret_cast<const unsigned char*> (text);

    for (int i = 0; i < numBytes;)
    {
        const unsigned char c = b[i];
        int extra = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (c < 0x80)
            extra = 0;
        else if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c == 0xe0)
            extra = 2, low = 0xa0;
        else if ((c >= 0xe1 && c <= 0xec) || c == 0xee || c == 0xef)
            extra = 2;
        else if (c == 0xed)
            extra = 2, high = 0x9f;
        else if (c == 0xf0)
            extra = 3, low = 0x90;
        else if (c >= 0xf1 && c <= 0xf3)
            extra = 3;
        else if (c == 0xf4)
            extra = 3, high = 0x8f;
        else
            return false;

        if (extra > 0 && i + extra >= numBytes)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char next = b[i + k];
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xbf;

            if (next < lo || next > hi)
                return false;
        }

        i += 1 + extra;
    }

    return true;
}

/** The checks of AudioProcessor::getXmlFromBinary, with the text vetted before it is parsed. */
std::unique_ptr<juce::XmlElement> readDocument (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    // The text ends at the first zero byte, as JUCE's reader takes it; anything after that byte
    // is dropped, so that a reader slipping past the end finds no more text to wander through.
    const auto* bytes = static_cast<const char*> (data) + 8;
    const auto numBytes = (int) ::strnlen (bytes, (size_t) juce::jmin (sizeInBytes - 8, length));

    // JUCE steps over a multi-byte sequence by its first byte alone, so a sequence cut short at
    // the end carries its reader past the string's terminating zero and through the heap.
    if (! isWellFormedUtf8 (bytes, numBytes))
        return {};

    const auto text = juce::String::fromUTF8 (bytes, numBytes);

    if (! isSafeToParse (text))
        return {};

    return juce::parseXML (text);
}

/** Readies a restored tree for replaceState, reading each child's "id" and "value" as the
    parameter state would, and leaving every value a number:
    - a "value" that reads as NaN or infinity, or overflows a float ("nan", "1e999"), would pass
      straight through the parameter's range limits; it is replaced by the current value;
    - a parameter that no child names would be linked by JUCE 7 to a new child without a value,
      which gives it its default; it gets a child with its current value instead. */
void mendBeforeReplacing (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    juce::StringArray named;

    for (auto child : state)
    {
        const auto id = child.getProperty ("id").toString();
        auto* current = parameters.getRawParameterValue (id);

        if (current == nullptr)
            continue;

        named.addIfNotAlreadyThere (id);

        if (! child.hasProperty ("value"))
            continue;

        // Every value goes on as a number, so that JUCE never reads the text itself.
        const auto& stored = child.getProperty ("value");
        const auto value = stored.isString() ? readNumber (stored.toString()) : (double) stored;
        const auto fitsAFloat = std::abs (value) <= (double) std::numeric_limits<float>::max();
        child.setProperty ("value", fitsAFloat ? value : (double) current->load(), nullptr);
    }

    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || named.contains (ranged->paramID))
            continue;

        const auto current = (double) parameters.getRawParameterValue (ranged->paramID)->load();
        state.appendChild (juce::ValueTree ("PARAM", { { "id", ranged->paramID }, { "value", current } }), nullptr);
    }
}
} // namespace

void TarnhollowAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TarnhollowAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = readDocument (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    mendBeforeReplacing (state, parameters);
    parameters.replaceState (state);
}
