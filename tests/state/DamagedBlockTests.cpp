// Blocks a host may hand back that this version never wrote: cut short, corrupted, edited by
// hand, written by other software. Each is either ignored as a whole or applied without ever
// putting a parameter outside its range.
#include "StateHelpers.h"

#include <gtest/gtest.h>

#include <optional>

using namespace State;

namespace
{
/** The instance every case starts from: nothing at its default, so that "kept", "default" and
    "taken from the block" can be told apart. */
const Values before { { "reverb", 33 }, { "lofi", 12 }, { "input", -3 }, { "predelay", 45 },
                      { "length", 70 }, { "width", 66 }, { "preamp", 4 }, { "noise", 8 },
                      { "flutter", 9 }, { "space", 5 }, { "output", -2 } };

/** What a correct writer saves after reverb 75, as a fresh instance writes it. */
juce::MemoryBlock reverb75Block()
{
    TarnhollowAudioProcessor p;
    set (p, "reverb", 75);
    return save (p);
}

juce::MemoryBlock prefix (const juce::MemoryBlock& block, size_t n)
{
    return juce::MemoryBlock (block.getData(), n);
}

juce::MemoryBlock withLength (juce::MemoryBlock block, std::uint32_t length)
{
    writeLE32 (block, 4, length);
    return block;
}

juce::MemoryBlock withByte (juce::MemoryBlock block, size_t offset, std::uint8_t value)
{
    static_cast<std::uint8_t*> (block.getData())[offset] = value;
    return block;
}

/** A child for every parameter, at the "before" values, except where the value text is given
    (std::nullopt leaves the child out). Documents that name every parameter show one rule at a
    time; what happens to parameters a document leaves out is a case of its own. */
std::string childrenOfBefore (const std::map<std::string, std::optional<std::string>>& changes = {})
{
    std::string children;

    for (auto* id : ids)
    {
        const auto change = changes.find (id);

        if (change == changes.end())
            children += child (id, juce::String (before.at (id)).toStdString());
        else if (change->second.has_value())
            children += child (id, *change->second);
    }

    return children;
}

struct Case
{
    std::string what;
    juce::MemoryBlock block;
    Values expected;
};

void runCase (const Case& c)
{
    SCOPED_TRACE (c.what);
    TarnhollowAudioProcessor p;
    set (p, before);
    restore (p, c.block);
    expectValues (p, c.expected);
    expectAllFiniteAndInRange (p);

    // Whatever was taken in, the next save is a block that restores to the same values.
    TarnhollowAudioProcessor again;
    restore (again, save (p));
    expectValues (again, values (p), 0.0f);
}
} // namespace

TEST (DamagedState, BlocksThatFailTheChecksChangeNothing)
{
    const auto good = reverb75Block();
    const auto text = xmlText (good);

    std::vector<Case> cases;

    for (size_t n = 0; n <= 8; ++n)
        cases.push_back ({ std::to_string (n) + " bytes", prefix (good, n), before });

    cases.push_back ({ "first byte changed", withByte (good, 0, 0x57), before });
    cases.push_back ({ "magic in big-endian order",
                       withByte (withByte (withByte (withByte (good, 0, 0x21), 1, 0x32), 2, 0x43), 3, 0x56), before });
    cases.push_back ({ "length 0", withLength (good, 0), before });
    cases.push_back ({ "length -1", withLength (good, 0xFFFFFFFFu), before });
    cases.push_back ({ "length INT_MIN", withLength (good, 0x80000000u), before });
    cases.push_back ({ "length cuts the document", withLength (good, (std::uint32_t) text.size() / 2), before });
    cases.push_back ({ "bytes cut off the end", prefix (good, good.getSize() - 12), before });
    cases.push_back ({ "plain text", envelope ("reverb=75"), before });
    cases.push_back ({ "declaration only", envelope ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), before });
    cases.push_back ({ "root never closed",
                       envelope ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>" + child ("reverb", "75")), before });
    cases.push_back ({ "tag cut in the middle", envelope ("<PARAMS><PARAM id=\"reverb\" value=\"75\""), before });
    cases.push_back ({ "tag name missing", envelope ("<PARAMS><>" + child ("reverb", "75") + "</PARAMS>"), before });
    cases.push_back ({ "attribute without a value", envelope ("<PARAMS><PARAM id value=\"75\"/></PARAMS>"), before });
    cases.push_back ({ "unterminated comment",
                       envelope ("<PARAMS>" + child ("reverb", "75") + " <!-- a note</PARAMS>"), before });
    cases.push_back ({ "unterminated CDATA", envelope ("<PARAMS><![CDATA[" + child ("reverb", "75") + "</PARAMS>"), before });
    cases.push_back ({ "unterminated declaration", envelope ("<?xml version=\"1.0\" <PARAMS></PARAMS>"), before });
    cases.push_back ({ "unterminated quote", envelope ("<PARAMS><PARAM id=\"reverb\" value=\"75/></PARAMS>"), before });
    cases.push_back ({ "binary garbage", envelope (std::string ("\xff\xfe\x00\x01\x80<", 6)), before });

    for (const auto& c : cases)
        runCase (c);
}

TEST (DamagedState, BlocksThatAreTakenInWithTheirRules)
{
    const auto good = reverb75Block();
    const auto fromGood = with (defaults, { { "reverb", 75 } });

    juce::MemoryBlock noTerminator (good.getData(), good.getSize() - 1);

    std::vector<Case> cases {
        { "length beyond the data uses what is there", withLength (good, (std::uint32_t) good.getSize() * 4), fromGood },
        { "largest length", withLength (good, 0x7FFFFFFFu), fromGood },
        { "no terminating zero byte", withLength (noTerminator, 0x7FFFFFFFu), fromGood },
        { "children in another order",
          envelope (document (child ("space", "3") + childrenOfBefore ({ { "space", std::nullopt } }))),
          with (before, { { "space", 3 } }) },
        { "child without a value takes the default",
          envelope (document (childrenOfBefore ({ { "width", std::nullopt }, { "input", std::nullopt } })
                              + "<PARAM id=\"width\"/><PARAM id=\"input\"/>")),
          with (before, { { "width", 100 }, { "input", 0 } }) },
        { "space 45 is the last space", envelope (document (childrenOfBefore ({ { "space", "45" } }))),
          with (before, { { "space", 29 } }) },
        { "space -3 is the first space", envelope (document (childrenOfBefore ({ { "space", "-3" } }))),
          with (before, { { "space", 0 } }) },
        { "values clamped into range",
          envelope (document (childrenOfBefore ({ { "reverb", "150" }, { "input", "-99" }, { "predelay", "0" },
                                                  { "output", "3.0e38" } }))),
          with (before, { { "reverb", 100 }, { "input", -24 }, { "predelay", 1 }, { "output", 24 } }) },
        { "unknown children and attributes are harmless",
          envelope (document ("<PARAM id=\"tempo\" value=\"nan\"/><NOTE text=\"hi\"/>"
                              + childrenOfBefore ({ { "lofi", std::nullopt } })
                              + "<PARAM id=\"lofi\" value=\"25\" colour=\"red\"/>")),
          with (before, { { "lofi", 25 } }) },
        { "well-formed UTF-8 of every length in a note",
          envelope (document (childrenOfBefore ({ { "lofi", std::nullopt } })
                              + "<NOTE text=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8\"/>"
                              + "<PARAM id=\"lofi\" value=\"25\"/>")),
          with (before, { { "lofi", 25 } }) },
        { "entities decoded",
          envelope (document (childrenOfBefore ({ { "reverb", std::nullopt } })
                              + "<PARAM id=\"&#114;everb\" value=\"&#55;5\"/>")),
          with (before, { { "reverb", 75 } }) },
        { "numbers with exponents longer than any integer",
          envelope (document (childrenOfBefore ({ { "reverb", "5e-99999999999" }, { "predelay", "1e-0000000000000000000001" } }))),
          with (before, { { "reverb", 0 }, { "predelay", 1 } }) },
        // ID and attribute names are case-sensitive: these name nothing, so the block changes nothing.
        { "IDs in capitals",
          envelope (document (childrenOfBefore() + child ("REVERB", "75") + "<PARAM ID=\"lofi\" value=\"25\"/>")),
          before },
    };

    for (const auto& c : cases)
        runCase (c);
}

// JUCE 7.0.5's replaceState, given the tree as it is, adds a child for each parameter the document
// does not name and links the parameter to that empty child, which gives it its default instead
// of keeping its current value; the restore mends the tree first.
TEST (DamagedState, ParametersTheDocumentDoesNotNameKeepTheirValues)
{
    std::vector<Case> cases {
        { "no width keeps width",
          envelope (document (childrenOfBefore ({ { "width", std::nullopt } }) + child ("reverb", "75"))),
          with (before, { { "reverb", 75 } }) },
        { "only space named", envelope (document (child ("space", "3"))), with (before, { { "space", 3 } }) },
        { "no children at all", envelope (document ("")), before },
        { "only unknown children", envelope (document (child ("tempo", "120"))), before },
    };

    for (const auto& c : cases)
        runCase (c);
}

TEST (DamagedState, ValuesThatReadAsNaNOrInfinityKeepTheCurrentValue)
{
    // Everything JUCE reads as a non-finite number, directly or once narrowed to a float. The
    // block is otherwise good, and its other children still apply.
    const char* const nonFinite[] = { "nan", "NaN", "-nan", "inf", "-inf", "+INF", "Infinity", " \t nan",
                                      "nan(0x1)", "1e999", "-1e999", "1e300", "-1e300", "3.5e38",
                                      "&#110;an", "99999999999999999999999999999999999999999999999",
                                      "1e99999999999", "-7e0000000000000000000000000000000000000000999" };

    for (auto* text : nonFinite)
    {
        for (auto* id : ids)
        {
            if (std::string (id) == "lofi")
                continue;

            SCOPED_TRACE (std::string (id) + " = \"" + text + "\"");
            TarnhollowAudioProcessor p;
            set (p, before);
            restore (p, envelope (document (childrenOfBefore ({ { id, text }, { "lofi", "25" } }))));
            expectValues (p, with (before, { { "lofi", 25 } }));
            expectAllFiniteAndInRange (p);
        }
    }
}

TEST (DamagedState, NonFiniteValueOfAParameterAtItsDefaultKeepsTheDefault)
{
    TarnhollowAudioProcessor fresh;
    auto text = xmlText (save (fresh));

    for (auto [from, to] : { std::pair { "\"predelay\" value=\"20.0\"", "\"predelay\" value=\"nan\"" },
                             std::pair { "\"output\" value=\"0.0\"", "\"output\" value=\"-inf\"" } })
    {
        const auto at = text.find (from);
        ASSERT_NE (at, std::string::npos) << from;
        text.replace (at, std::string (from).size(), to);
    }

    TarnhollowAudioProcessor p;
    restore (p, envelope (text));
    expectValues (p, defaults);
    expectAllFiniteAndInRange (p);
}

TEST (DamagedState, RootNameAndUnknownChildrenComeBackOnTheNextSave)
{
    TarnhollowAudioProcessor p;
    set (p, before);
    restore (p, envelope (document (childrenOfBefore ({ { "reverb", "75" } }) + child ("tempo", "120")
                                        + "<NOTE text=\"keep me\"/>",
                                    "SomeOtherRoot")));
    expectValues (p, with (before, { { "reverb", 75 } }));

    const auto text = xmlText (save (p));
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SomeOtherRoot>", 0), 0u) << text;
    EXPECT_NE (text.find ("<PARAM id=\"tempo\" value=\"120\"/>"), std::string::npos) << text;
    EXPECT_NE (text.find ("<NOTE text=\"keep me\"/>"), std::string::npos) << text;

    // Each parameter appears once, and the block restores as it was saved.
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    for (auto* id : ids)
    {
        int count = 0;
        for (auto* e : xml->getChildIterator())
            count += e->getStringAttribute ("id") == id ? 1 : 0;
        EXPECT_EQ (count, 1) << id;
    }

    TarnhollowAudioProcessor other;
    restore (other, save (p));
    EXPECT_EQ (save (other), save (p));
}

// JUCE's parser recurses once per nesting level, and once per expansion of an entity from a
// document type declaration, with no limit, so such blocks overflow the stack of the thread that
// restores them; a processing instruction inside an element, followed by text, sends it round in
// a loop that never ends; and text that is not well-formed UTF-8, or that ends in an unfinished
// character reference, makes JUCE read or write past the end of its text. Each must be refused
// as a whole.
TEST (DamagedState, HostileDocumentsAreRefusedWithoutHarm)
{
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";

    std::string deepClosed = "<PARAMS>";
    for (int i = 0; i < 100000; ++i)
        deepClosed += "<a>";
    for (int i = 0; i < 100000; ++i)
        deepClosed += "</a>";
    deepClosed += child ("reverb", "75") + "</PARAMS>";

    const std::vector<Case> cases {
        { "entity that names itself",
          envelope ("<!DOCTYPE PARAMS [<!ENTITY a \"x&a;\">]><PARAMS>&a;" + child ("reverb", "75") + "</PARAMS>"),
          before },
        { "entity that names itself, in a value",
          envelope ("<!DOCTYPE PARAMS [<!ENTITY a \"x&a;\">]><PARAMS><PARAM id=\"reverb\" value=\"&a;\"/></PARAMS>"),
          before },
        { "processing instruction inside an element, then text",
          envelope (document (childrenOfBefore ({ { "reverb", "75" } }) + "<?note?>text")), before },
        // JUCE steps over a multi-byte sequence by its lead byte alone, whatever follows.
        { "Latin-1 text in a note",
          envelope (document (childrenOfBefore ({ { "reverb", "75" } }) + "<NOTE text=\"caf\xe9\"/>")), before },
        { "text ending in the lead byte of a four-byte sequence",
          envelope ("<PARAMS>" + childrenOfBefore ({ { "reverb", "75" } }) + "\xf0"), before },
        // Overlong forms pass JUCE's own check; its copies are then sized by the shorter
        // re-encoding but filled with the original bytes (found by the fuzzer: a heap overflow).
        { "overlong three-byte form",
          envelope (document (childrenOfBefore ({ { "reverb", "75" } }) + "<NOTE text=\"\xe0\x96\x9b\"/>")), before },
        { "overlong two-byte form of '/'",
          envelope (document (childrenOfBefore ({ { "reverb", "75" } }) + "<NOTE text=\"\xc0\xaf\"/>")), before },
        { "UTF-16 surrogate",
          envelope (document (childrenOfBefore ({ { "reverb", "75" } }) + "<NOTE text=\"\xed\xa0\x80\"/>")), before },
        { "code point past U+10FFFF",
          envelope (document (childrenOfBefore ({ { "reverb", "75" } }) + "<NOTE text=\"\xf4\x90\x80\x80\"/>")), before },
        // A hexadecimal character reference that runs into the end of the text makes the reader
        // step over the terminating zero: into the heap, or into whatever follows a zero byte.
        { "character reference left unfinished at the end",
          envelope ("<PARAMS>" + childrenOfBefore ({ { "reverb", "75" } }) + "<NOTE text=\"&#x4"), before },
        { "document that goes on behind a zero byte",
          envelope ("<PARAMS>" + childrenOfBefore ({ { "reverb", "75" } }) + "<NOTE text=\"&#x4"
                    + std::string (1, '\0') + "\"/></PARAMS>"),
          before },
        { "200000 unclosed levels", envelope (deep), before },
        { "100000 closed levels", envelope (deepClosed), before },
    };

    for (const auto& c : cases)
        runCase (c);
}
