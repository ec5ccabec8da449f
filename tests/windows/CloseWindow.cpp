// Asks the top-level window with the given title to close, as its close button does (WM_CLOSE to that window alone).
// Wine's taskkill sends WM_CLOSE to every top-level window of the process, JUCE's hidden message window included, which
// then destroys itself and can swallow the program's own quit.
// Usage: KorvanelCloseWindow <title>
#include <windows.h>

#include <cstdio>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::printf ("usage: %s <title>\n", argv[0]);
        return 2;
    }

    const std::string title (argv[1]);
    const auto window = FindWindowA (nullptr, title.c_str());

    if (window == nullptr)
    {
        std::printf ("no window titled %s\n", title.c_str());
        return 1;
    }

    PostMessageA (window, WM_CLOSE, 0, 0);
    return 0;
}
