#pragma once

// A second judge for the saved state: the tree that expat, a reference XML parser, reads from a text, and whether a tree
// that the engine built from the same text is that one.
//
// JUCE's strings hold characters that XML does not have (a control character, half of a surrogate pair, U+FFFE), and
// JUCE's writer writes each as "&#", its decimal number and ';', which JUCE's parser reads back as that character; the
// engine accepts that form. Before expat reads a text, each such reference becomes two private-use characters that stand
// for it, and the same two stand for the character in the engine's strings when the two trees are compared.
#include "FuzzSupport.h"
#include "tests/support/SavedStateComparison.h"

#include <expat.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fuzzing
{
/** An element as expat reads it. */
struct ReferenceElement
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<ReferenceElement> children;
};

namespace detail
{
struct ReferenceReader
{
    XML_Parser parser;
    std::vector<ReferenceElement> openElements;
    std::optional<ReferenceElement> root;

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& reader = *static_cast<ReferenceReader*> (userData);
        ReferenceElement element { name, {}, {} };

        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            element.attributes.emplace_back (attribute[0], attribute[1]);

        reader.openElements.push_back (std::move (element));
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& reader = *static_cast<ReferenceReader*> (userData);
        auto element = std::move (reader.openElements.back());
        reader.openElements.pop_back();

        if (! reader.openElements.empty())
        {
            reader.openElements.back().children.push_back (std::move (element));
            return;
        }

        // JUCE's parser never reads past the root's end, where expat would call anything but comments an error.
        reader.root = std::move (element);
        XML_StopParser (reader.parser, XML_FALSE);
    }
};

// XML 1.0's Char production.
inline bool isXmlCharacter (std::uint32_t c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

inline void appendUtf8 (std::string& text, std::uint32_t c)
{
    if (c < 0x80)
    {
        text += (char) c;
    }
    else if (c < 0x800)
    {
        text += (char) (0xc0 | (c >> 6));
        text += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        text += (char) (0xe0 | (c >> 12));
        text += (char) (0x80 | ((c >> 6) & 0x3f));
        text += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        text += (char) (0xf0 | (c >> 18));
        text += (char) (0x80 | ((c >> 12) & 0x3f));
        text += (char) (0x80 | ((c >> 6) & 0x3f));
        text += (char) (0x80 | (c & 0x3f));
    }
}

/** The two private-use characters, in UTF-8, that stand for a character XML does not have (up to 22 bits). */
inline std::string standInFor (std::uint32_t c)
{
    std::string text;
    appendUtf8 (text, 0xf0000 + (c >> 11));
    appendUtf8 (text, 0x100000 + (c & 0x7ff));
    return text;
}

/** The text with each decimal reference that JUCE's writer writes for a character XML does not have replaced by the
    character's stand-in; comments, CDATA sections and processing instructions are left as they are. */
inline std::string withStandInsForJuceReferences (const char* text, int size)
{
    const std::string input (text, (size_t) size);
    std::string output;
    output.reserve (input.size());

    for (size_t i = 0; i < input.size();)
    {
        const auto skipTo = [&] (const char* opening, const char* closing)
        {
            if (input.compare (i, std::strlen (opening), opening) != 0)
                return false;

            const auto end = input.find (closing, i + std::strlen (opening));
            const auto next = end == std::string::npos ? input.size() : end + std::strlen (closing);
            output.append (input, i, next - i);
            i = next;
            return true;
        };

        if (skipTo ("<!--", "-->") || skipTo ("<![CDATA[", "]]>") || skipTo ("<?", "?>"))
            continue;

        if (input.compare (i, 2, "&#") == 0 && i + 2 < input.size() && input[i + 2] >= '1' && input[i + 2] <= '9')
        {
            auto end = i + 2;
            std::uint64_t value = 0;

            while (end < input.size() && end - i < 12 && input[end] >= '0' && input[end] <= '9')
                value = value * 10 + (std::uint64_t) (input[end++] - '0');

            if (end < input.size() && input[end] == ';' && value <= 0x3fffff && ! isXmlCharacter ((std::uint32_t) value))
            {
                output += standInFor ((std::uint32_t) value);
                i = end + 1;
                continue;
            }
        }

        output += input[i++];
    }

    return output;
}

/** A string of the engine's tree in UTF-8, its characters that XML does not have replaced by their stand-ins. */
inline std::string withStandIns (const juce::String& text)
{
    std::string result;

    for (auto c = text.getCharPointer(); ! c.isEmpty();)
    {
        const auto character = (std::uint32_t) c.getAndAdvance();

        if (isXmlCharacter (character))
            appendUtf8 (result, character);
        else
            result += standInFor (character);
    }

    return result;
}
} // namespace detail

/** The root element of a text as expat reads it, or nothing when the text is not well-formed XML up to the root's end. */
inline std::optional<ReferenceElement> readWithReferenceParser (const char* text, int size)
{
    const auto withStandIns = detail::withStandInsForJuceReferences (text, size);

    detail::ReferenceReader reader { XML_ParserCreate (nullptr), {}, {} };
    XML_SetUserData (reader.parser, &reader);
    XML_SetElementHandler (reader.parser, detail::ReferenceReader::startElement, detail::ReferenceReader::endElement);

    const auto status = XML_Parse (reader.parser, withStandIns.data(), (int) withStandIns.size(), XML_TRUE);
    const auto stoppedAtTheRootsEnd = status == XML_STATUS_ERROR && XML_GetErrorCode (reader.parser) == XML_ERROR_ABORTED;
    XML_ParserFree (reader.parser);

    return stoppedAtTheRootsEnd ? std::move (reader.root) : std::nullopt;
}

/** Whether a tree is the one that juce::ValueTree::fromXml builds from the element: the same type, each attribute as a
    property in its order, and the same children. An attribute named "base64:" and a name whose value holds a dot becomes
    that name's binary data, decoded by JUCE; each property name comes once, as a save writes each once. */
inline bool isTreeOf (const juce::ValueTree& tree, const ReferenceElement& element)
{
    if (tree.getType().toString().toStdString() != element.name
        || tree.getNumProperties() != (int) element.attributes.size()
        || tree.getNumChildren() != (int) element.children.size())
        return false;

    std::set<std::string> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        auto name = element.attributes[(size_t) i].first;
        const auto& value = element.attributes[(size_t) i].second;
        const auto& property = tree[tree.getPropertyName (i)];

        if (name.rfind ("base64:", 0) == 0 && value.find ('.') != std::string::npos)
        {
            name = name.substr (7);
            juce::MemoryBlock bytes;
            bytes.fromBase64Encoding (juce::String::fromUTF8 (value.c_str()));

            if (property.getBinaryData() == nullptr || ! savedstate::holdsTheSameBytes (*property.getBinaryData(), bytes))
                return false;
        }
        else if (! property.isString() || detail::withStandIns (property.toString()) != value)
        {
            return false;
        }

        if (tree.getPropertyName (i).toString().toStdString() != name || ! names.insert (name).second)
            return false;
    }

    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (! isTreeOf (tree.getChild (i), element.children[(size_t) i]))
            return false;

    return true;
}
} // namespace fuzzing
