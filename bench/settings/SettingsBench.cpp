// Loads and saves a large settings file through the INI store, as the program does at
// its start and end: sixty values read from two sections, then written in one update.
// The file has the given number of sections of 1,000 keys and one line of two million
// characters; the times grow with the file's size, linearly.
//
//   bench_settings [sections]   (default 400: about 5.8 MB with 400,000 keys)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FileIni.h"
#include "TempDir.h"
#include "TextUtil.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int sections = argc > 1 ? std::atoi(argv[1]) : 400;
    bvtest::TempDir dir("bv-bench-settings-");
    const std::string path = dir.file("option_output.ini");
    std::string text = "[Audio]\r\nwide=" + std::string(2'000'000, 'w') + "\r\n";
    for (int k = 0; k < 30; ++k) text += "a" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
    for (int s = 0; s < sections; ++s) {
        text += "[Filler" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 1000; ++k) text += "k" + std::to_string(k) + "=" + std::to_string(s + k) + "\r\n";
    }
    bvtest::WriteBytes(path, text);

    auto start = std::chrono::steady_clock::now();
    CFileIni ini;
    ini.SetFile(Utf8ToWide(path));
    long sum = 0;
    for (const wchar_t* section : {L"Audio", L"Video"}) {
        ini.SetSection(section);
        for (int k = 0; k < 30; ++k) sum += ini.GetInt(L"a" + std::to_wstring(k), 0);
    }
    const double load = SecondsSince(start);

    start = std::chrono::steady_clock::now();
    ini.BeginUpdate();
    for (const wchar_t* section : {L"Audio", L"Video"}) {
        ini.SetSection(section);
        for (int k = 0; k < 30; ++k) (void)ini.SetInt(L"a" + std::to_wstring(k), k + 1);
    }
    const bool saved = ini.EndUpdate();
    const double save = SecondsSince(start);

    std::printf("settings file: %.1f MB, %d keys\n", text.size() / 1e6, sections * 1000 + 31);
    std::printf("load (60 reads): %.3f s (sum %ld)\nsave (60 writes): %.3f s%s\n", load, sum, save,
                saved ? "" : " (failed)");
    return saved ? 0 : 1;
}
