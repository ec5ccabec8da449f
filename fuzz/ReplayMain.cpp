// Runs a fuzz target over files and directories of inputs, without libFuzzer: the seed corpora and the inputs that once
// broke a target are replayed by every normal and sanitizer test run.
#include "FuzzTarget.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>


namespace
{
std::vector<std::filesystem::path> inputFiles (const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> files;

    if (std::filesystem::is_directory (path))
    {
        for (const auto& entry : std::filesystem::directory_iterator (path))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back (entry.path());
    }
    else
    {
        files.push_back (path);
    }

    std::sort (files.begin(), files.end());
    return files;
}
} // namespace

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);
    int replayed = 0;

    for (int i = 1; i < argc; ++i)
    {
        if (! std::filesystem::exists (argv[i]))
        {
            std::fprintf (stderr, "no such input: %s\n", argv[i]);
            return 1;
        }

        for (const auto& file : inputFiles (argv[i]))
        {
            std::ifstream stream (file, std::ios::binary);
            const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
            std::printf ("%s\n", file.string().c_str());
            std::fflush (stdout);
            LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
            ++replayed;
        }
    }

    std::printf ("replayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
