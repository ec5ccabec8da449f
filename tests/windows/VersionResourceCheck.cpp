// Reads the version resource of a Windows deliverable as Explorer's file properties do, and checks what it says.
// Usage: KorvanelVersionResourceCheck <file> app|dll
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
std::wstring widen (const char* text)
{
    // The first call only measures. Its count includes the terminator, and it is 0 on failure,
    // which std::max turns into an empty string.
    const auto length = MultiByteToWideChar (CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring result ((size_t) std::max (length, 1) - 1, L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text, -1, result.data(), length);
    return result;
}

// Every check adds its failures here, and main's exit code depends on this count.
int failures = 0;

void expectText (const std::vector<unsigned char>& info, const wchar_t* name, const wchar_t* expected)
{
    // Queries one fixed string table of the resource for the named field.
    const auto query = std::wstring (L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;

    // A failed query or a null value counts as one failure, and no text is compared.
    if (! VerQueryValueW (info.data(), query.c_str(), reinterpret_cast<void**> (&value), &length) || value == nullptr)
    {
        std::wprintf (L"FAIL %ls: missing\n", name);
        ++failures;
        return;
    }

    const auto ok = std::wcscmp (value, expected) == 0;
    std::wprintf (L"%ls %ls: \"%ls\"\n", ok ? L"ok  " : L"FAIL", name, value);
    failures += ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::printf ("usage: %s <file> app|dll\n", argv[0]);
        return 2;
    }

    const auto file = widen (argv[1]);
    // Any second argument other than "dll" expects an application.
    const auto expectedType = std::string (argv[2]) == "dll" ? VFT_DLL : VFT_APP;

    DWORD handle = 0;
    // A size of 0 means the file has no version resource or cannot be read.
    const auto size = GetFileVersionInfoSizeW (file.c_str(), &handle);

    if (size == 0)
    {
        std::printf ("FAIL %s has no version resource (error %lu)\n", argv[1], GetLastError());
        return 1;
    }

    std::vector<unsigned char> info (size);

    if (! GetFileVersionInfoW (file.c_str(), 0, size, info.data()))
    {
        std::printf ("FAIL cannot read the version resource of %s\n", argv[1]);
        return 1;
    }

    expectText (info, L"CompanyName", L"Nembrit");
    expectText (info, L"ProductName", L"Pendravoxel");
    expectText (info, L"FileDescription", L"Pendravoxel");
    expectText (info, L"FileVersion", L"2.0.0");
    expectText (info, L"ProductVersion", L"2.0.0");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;

    // The root path "\\" returns the fixed binary block, which holds the file type and numeric
    // versions.
    if (VerQueryValueW (info.data(), L"\\", reinterpret_cast<void**> (&fixed), &fixedLength) && fixed != nullptr)
    {
        const auto typeOk = fixed->dwFileType == (DWORD) expectedType;
        const auto versionOk = fixed->dwFileVersionMS == 0x00020000 && fixed->dwFileVersionLS == 0
                            && fixed->dwProductVersionMS == 0x00020000 && fixed->dwProductVersionLS == 0;
        std::printf ("%s file type %lu\n", typeOk ? "ok  " : "FAIL", fixed->dwFileType);
        std::printf ("%s numeric versions %lu.%lu.%lu.%lu\n", versionOk ? "ok  " : "FAIL",
                     HIWORD (fixed->dwFileVersionMS), LOWORD (fixed->dwFileVersionMS),
                     HIWORD (fixed->dwFileVersionLS), LOWORD (fixed->dwFileVersionLS));
        failures += (typeOk ? 0 : 1) + (versionOk ? 0 : 1);
    }
    else
    {
        std::printf ("FAIL no fixed file information\n");
        ++failures;
    }

    // Every check has already printed its line, so the exit code only reports whether any of them
    // failed.
    return failures == 0 ? 0 : 1;
}
