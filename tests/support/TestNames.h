#pragma once

#include <cctype>
#include <sstream>
#include <string>

/** A parameterised case's description as a test name: letters and digits stay, every run of anything else becomes one
    underscore. */
inline std::string testNameFrom (const std::string& description)
{
    std::string name;

    for (const auto character : description)
    {
        if (std::isalnum (static_cast<unsigned char> (character)) != 0)
            name += character;
        else if (! name.empty() && name.back() != '_')
            name += '_';
    }

    while (! name.empty() && name.back() == '_')
        name.pop_back();

    return name;
}

/** A number as part of a test name: "minus" for a sign and an underscore for the decimal point (63.5 gives 63_5). */
inline std::string numberForTestName (double value)
{
    std::ostringstream stream;
    stream << value;   // six significant digits: 127.6f prints as 127.6
    auto text = stream.str();

    if (! text.empty() && text.front() == '-')
        text = "minus" + text.substr (1);

    for (auto& character : text)
        if (character == '.')
            character = '_';

    return text;
}
