#include "engine/StateBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
const juce::Identifier rootType { "PRO800State" };

juce::ValueTree sampleState()
{
    juce::ValueTree state (rootType);
    state.setProperty ("midiOutput", "port <&> \"7\"", nullptr);
    state.setProperty ("midiChannel", 16, nullptr);

    for (const auto& [id, value] : { std::pair { "osca_freq", 100.0 }, std::pair { "seq_step_1", 48.0 } })
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", value, nullptr);
        state.appendChild (param, nullptr);
    }

    return state;
}

std::vector<std::uint8_t> blockBytes (const juce::ValueTree& state)
{
    juce::MemoryBlock block;
    writeStateBlock (state, block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return std::vector<std::uint8_t> (data, data + block.getSize());
}

void putLength (std::vector<std::uint8_t>& bytes, std::uint32_t length)
{
    for (int i = 0; i < 4; ++i)
        bytes[(size_t) (4 + i)] = static_cast<std::uint8_t> (length >> (8 * i));
}

std::vector<std::uint8_t> blockWithText (const std::string& text)
{
    std::vector<std::uint8_t> bytes (8 + text.size() + 1, 0);
    std::memcpy (bytes.data(), "VC2!", 4);
    std::memcpy (bytes.data() + 8, text.data(), text.size());
    putLength (bytes, (std::uint32_t) text.size());
    return bytes;
}

juce::ValueTree read (const std::vector<std::uint8_t>& bytes)
{
    // An exactly sized heap copy, so a read past the end shows up under the address sanitizer.
    std::unique_ptr<std::uint8_t[]> copy (new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    if (! bytes.empty())
        std::memcpy (copy.get(), bytes.data(), bytes.size());

    return readStateBlock (copy.get(), (int) bytes.size(), rootType);
}
} // namespace

TEST (StateBlock, WritesMagicLengthSingleLineXmlAndATerminatingZero)
{
    const auto bytes = blockBytes (sampleState());
    ASSERT_GT (bytes.size(), 9u);

    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "VC2!");

    const auto length = (std::uint32_t) bytes[4] | ((std::uint32_t) bytes[5] << 8)
                      | ((std::uint32_t) bytes[6] << 16) | ((std::uint32_t) bytes[7] << 24);
    EXPECT_EQ (length, bytes.size() - 9);
    EXPECT_EQ (bytes.back(), 0);

    const std::string text (bytes.begin() + 8, bytes.end() - 1);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PRO800State ", 0), 0u) << text;
    EXPECT_NE (text.find ("midiOutput=\"port &lt;&amp;&gt; &quot;7&quot;\" midiChannel=\"16\""), std::string::npos) << text;
    EXPECT_NE (text.find ("<PARAM id=\"osca_freq\" value=\"100.0\"/>"), std::string::npos) << text;
    EXPECT_EQ (text.substr (text.size() - std::strlen ("</PRO800State>")), "</PRO800State>");

    juce::MemoryBlock reused;
    reused.setSize (5000);
    reused.fillWith (0x55);
    writeStateBlock (sampleState(), reused);
    EXPECT_EQ (reused.getSize(), bytes.size()) << "the destination is replaced, not appended to";
}

TEST (StateBlock, ReadsBackWhatItWrote)
{
    const auto restored = read (blockBytes (sampleState()));
    ASSERT_TRUE (restored.isValid());
    EXPECT_TRUE (restored.isEquivalentTo (sampleState()));
    EXPECT_EQ (restored["midiOutput"].toString(), "port <&> \"7\"");
}

TEST (StateBlock, RefusesEveryMalformedBlockWhole)
{
    const auto good = blockBytes (sampleState());
    const auto text = std::string (good.begin() + 8, good.end() - 1);

    auto withLength = [&] (std::uint32_t length) { auto b = good; putLength (b, length); return b; };
    auto withByte = [&] (size_t index, std::uint8_t value) { auto b = good; b[index] = value; return b; };
    auto firstBytes = [&] (size_t count) { return std::vector<std::uint8_t> (good.begin(), good.begin() + (long) count); };

    struct Case { const char* what; std::vector<std::uint8_t> bytes; };
    const Case cases[] {
        { "empty",                        {} },
        { "header only",                  firstBytes (8) },
        { "shorter than the header",      firstBytes (5) },
        { "other magic",                  withByte (0, 'W') },
        { "magic in other case",          withByte (1, 'c') },
        { "length zero",                  withLength (0) },
        { "negative length",              withLength (0x80000000u) },
        { "length -1",                    withLength (0xffffffffu) },
        { "truncated inside the text",    firstBytes (good.size() / 2) },
        { "truncated before the end tag", firstBytes (good.size() - 3) },
        { "length cutting the text",      withLength ((std::uint32_t) text.size() - 5) },
        { "text that is not XML",         blockWithText ("this is not xml at all") },
        { "unclosed root",                blockWithText ("<PRO800State midiChannel=\"3\">") },
        { "another root type",            blockWithText ("<OtherState midiChannel=\"3\"/>") },
        { "root type in other case",      blockWithText ("<pro800state midiChannel=\"3\"/>") },
        { "nested root",                  blockWithText ("<Wrapper><PRO800State/></Wrapper>") },
        { "zero inside the text",         withByte (8 + text.size() / 2, 0) },
        { "root attribute given twice",   blockWithText ("<PRO800State midiChannel=\"3\" midiChannel=\"4\"/>") },
        { "child attribute given twice",  blockWithText ("<PRO800State><PARAM id=\"x\" value=\"1\" value=\"2\"/></PRO800State>") },
        { "reference cut off by the end", blockWithText ("<PRO800State>&#x") },
        { "decimal reference cut off",    blockWithText ("<PRO800State midiChannel=\"3\">&#12") },
        { "ampersand with no semicolon",  blockWithText ("<PRO800State midiOutput=\"a & b\"/>") },
        { "unknown reference holding <",  blockWithText ("<PRO800State>&<a>&#x;</PRO800State>") },
        { "reference with no digits",     blockWithText ("<PRO800State midiOutput=\"&#;\"/>") },
        { "reference of nine digits",     blockWithText ("<PRO800State midiOutput=\"&#000000065;\"/>") },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (read (c.bytes).isValid()) << c.what;

    EXPECT_FALSE (readStateBlock (nullptr, 100, rootType).isValid());
}

TEST (StateBlock, ToleratesALengthBeyondTheBlockAndReadsNothingPastIt)
{
    // A block whose text runs to its very end, promising more, is read as far as it goes.
    auto complete = blockWithText ("<PRO800State midiChannel=\"3\"/>");
    complete.pop_back();
    putLength (complete, 100000);
    EXPECT_EQ ((int) read (complete)["midiChannel"], 3);

    // A multi-byte UTF-8 sequence cut off by the end of the block, inside or after the root element.
    for (const auto* text : { "<PRO800State midiOutput=\"x", "<PRO800State midiOutput=\"x\"/> " })
    {
        for (const std::uint8_t lead : { 0xc3, 0xe2, 0xf0, 0xf4 })
        {
            auto cut = blockWithText (text);
            cut.back() = lead;
            putLength (cut, 100000);
            EXPECT_FALSE (read (cut).isValid()) << text << " and lead byte " << (int) lead;
        }
    }

    // Text that is not UTF-8 at all, or bytes that only look like it: an overlong form, an encoded UTF-16 surrogate,
    // a code point beyond U+10FFFF.
    for (const auto* text : { "<PRO800State midiOutput=\"\xff\xfe\"/>",
                              "<PRO800State><PAR\xc1\xb2 id=\"x\"/></PRO800State>",
                              "<PRO800State midiOutput=\"\xe0\x81\xb2\"/>",
                              "<PRO800State midiOutput=\"\xed\xa0\x80\"/>",
                              "<PRO800State midiOutput=\"\xf4\x90\x80\x80\"/>" })
        EXPECT_FALSE (read (blockWithText (text)).isValid()) << text;

    for (const auto* text : { "<PRO800State midiOutput=\"\xc3\xa9\"/>",
                              "<PRO800State midiOutput=\"\xe2\x82\xac \xf0\x9d\x84\x9e \xf4\x8f\xbf\xbf\"/>" })
        EXPECT_TRUE (read (blockWithText (text)).isValid()) << text;

    // The references a save writes.
    const auto references = read (blockWithText ("<PRO800State midiOutput=\"&amp;&lt;&gt;&quot;&apos;&#9;&#x41;\"/>"));
    EXPECT_EQ (references["midiOutput"].toString(), "&<>\"'\tA");
}

TEST (StateBlock, RefusesNestingDeepEnoughToExhaustTheParser)
{
    auto nested = [] (int depth)
    {
        std::string text = "<PRO800State midiChannel=\"3\">";
        for (int i = 0; i < depth; ++i)
            text += "<Extra a=\"1\">";
        for (int i = 0; i < depth; ++i)
            text += "</Extra>";
        return blockWithText (text + "<PARAM id=\"x\" value=\"1\"/></PRO800State>");
    };

    EXPECT_TRUE (read (nested (10)).isValid());
    EXPECT_FALSE (read (nested (100)).isValid());
    EXPECT_FALSE (read (nested (200000)).isValid());
}

TEST (StateBlock, RefusesAProcessingInstructionBeyondTheDeclaration)
{
    // Followed by text inside an element, such an instruction sends the XML parser round in a loop it never leaves.
    const char* hanging[] {
        "<PRO800State><?x?>M</PRO800State>",
        "<PRO800State midiChannel=\"3\"><PARAM id=\"x\" value=\"1\"/><?xml version=\"1.0\"?>text</PRO800State>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PRO800State><?\?>M</PRO800State>",
    };

    for (const auto* text : hanging)
        EXPECT_FALSE (read (blockWithText (text)).isValid()) << text;

    EXPECT_TRUE (read (blockWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PRO800State midiChannel=\"3\"/>")).isValid());
    EXPECT_TRUE (read (blockWithText ("\n <?xml version=\"1.0\"?><PRO800State midiChannel=\"3\"/>")).isValid());
    EXPECT_TRUE (read (blockWithText ("<PRO800State midiOutput=\"a &lt;? b\"/>")).isValid());
}
