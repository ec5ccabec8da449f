#pragma once

// A second judge for the saved state: the tree that expat, a reference XML parser, reads from a text, and whether a tree
// that JUCE built from the same text is that one.
#include <expat.h>
#include <juce_data_structures/juce_data_structures.h>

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
} // namespace detail

/** The root element of a text as expat reads it, or nothing when the text is not well-formed XML up to the root's end. */
inline std::optional<ReferenceElement> readWithReferenceParser (const char* text, int size)
{
    detail::ReferenceReader reader { XML_ParserCreate (nullptr), {}, {} };
    XML_SetUserData (reader.parser, &reader);
    XML_SetElementHandler (reader.parser, detail::ReferenceReader::startElement, detail::ReferenceReader::endElement);

    const auto status = XML_Parse (reader.parser, text, size, XML_TRUE);
    const auto stoppedAtTheRootsEnd = status == XML_STATUS_ERROR && XML_GetErrorCode (reader.parser) == XML_ERROR_ABORTED;
    XML_ParserFree (reader.parser);

    return stoppedAtTheRootsEnd ? std::move (reader.root) : std::nullopt;
}

/** Whether a tree is the one that juce::ValueTree::fromXml builds from the element: the same type, each attribute as a
    property in its order, and the same children. An attribute named "base64:" and a name whose value holds a dot becomes
    that name's binary data, decoded by JUCE; each property name comes once, as a save writes each once. */
inline bool isTreeOf (const juce::ValueTree& tree, const ReferenceElement& element)
{
    if (tree.getType().toString() != juce::String::fromUTF8 (element.name.c_str())
        || tree.getNumProperties() != (int) element.attributes.size()
        || tree.getNumChildren() != (int) element.children.size())
        return false;

    std::set<juce::String> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        auto name = juce::String::fromUTF8 (element.attributes[(size_t) i].first.c_str());
        const auto value = juce::String::fromUTF8 (element.attributes[(size_t) i].second.c_str());
        const auto& property = tree[tree.getPropertyName (i)];

        if (name.startsWith ("base64:") && value.containsChar ('.'))
        {
            name = name.substring (7);
            juce::MemoryBlock bytes;
            bytes.fromBase64Encoding (value);

            if (property.getBinaryData() == nullptr || *property.getBinaryData() != bytes)
                return false;
        }
        else if (! property.isString() || property.toString() != value)
        {
            return false;
        }

        if (tree.getPropertyName (i).toString() != name || ! names.insert (name).second)
            return false;
    }

    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (! isTreeOf (tree.getChild (i), element.children[(size_t) i]))
            return false;

    return true;
}
} // namespace fuzzing
