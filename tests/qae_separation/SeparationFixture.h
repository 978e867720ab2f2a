#pragma once
// Shared set-ups of the separation tests (SeparationFixture.cpp).

#include "separation/Separator.h"

#include "Signals.h"
#include "Songs.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace septest {

// The model folder of the source tree under CTest; else the copy the build puts
// beside the executables.
std::string ShippedModelFolder();
// The text of the shipped separation.conf.
std::string ShippedConf();
// The same settings with the voice presence turned off: the separator without its gate.
QAE::sep::ModelParams WithoutPresence(QAE::sep::ModelParams p);
// bvtest::RepeatingSong with the sung line as source 0, the instruments after it.
bvtest::Mix SongMix(int channels, double seconds, int rate = 44100);
// An instrumental with no voice: the song's instruments, and a lead instrument in the
// centre at the voice's level playing a melody that never repeats (steady harmonic
// notes, as a synthesizer lead or an organ plays them, without vibrato).
bvtest::Mix LeadInstrumentMix(int channels, double seconds, int rate = 44100);
// Runs a whole buffer through a separator, pushing `block` samples at a time and
// pulling after every push, as the effect does.
bvtest::AudioBuffer Separate(QAE::sep::Separator& s, const bvtest::AudioBuffer& in, int block);
// The same with the shipped model, keeping `stem`.
bvtest::AudioBuffer SeparateWithModel(const bvtest::AudioBuffer& in, int stem, int block = 1024);
bvtest::AudioBuffer SumOf(const std::vector<bvtest::AudioBuffer>& parts, size_t from, size_t to);
double MaxAbsDiff(const bvtest::AudioBuffer& a, const bvtest::AudioBuffer& b);

// A model folder of the test's own, removed with the object.
struct TempFolder
{
    std::filesystem::path dir;
    explicit TempFolder(const std::string& tag)
        : dir(std::filesystem::temp_directory_path() / ("bv_sep_" + tag + "_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(dir);
    }
    ~TempFolder() { std::filesystem::remove_all(dir); }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
};

} // namespace septest
