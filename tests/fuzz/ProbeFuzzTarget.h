#pragma once
// The media probe as a fuzz target: one input is a file's bytes behind one byte that
// picks the file's extension, so the extension-driven paths (the forced MPEG-TS open,
// the ADTS and SWF duration fixers) are reached too. The libFuzzer entry points
// (libfuzzer/ProbeFuzzerMain.cpp) and the replay test share it.
#include <cstddef>
#include <cstdint>

// How the probe asks MediaInfo during a run.
enum class ProbeFuzzMediaInfo {
    kShortLimit,  // asked as in the program, but a query ends after kProbeFuzzMediaInfoMs
    kLeftOut,     // never asked: FFmpeg's side only, hundreds of inputs a second
};
inline constexpr int kProbeFuzzMediaInfoMs = 250;
inline constexpr const char* kProbeFuzzNoLibrary = "/dev/null/libmediainfo.so.0";

// Once per process, before the first input: FFmpeg's log off, MediaInfo as chosen.
// (MediaInfo stays loaded once a query loaded it, so a process that sets up both ways
// leaves it out first.)
void ProbeFuzzSetUp(ProbeFuzzMediaInfo mediaInfo);

// Writes the input to a private temporary file, probes it and checks what callers
// read (a negative duration traps). 1 when the probe gave a media record, 0 when it
// gave none (or the input is empty or the file cannot be written).
int ProbeFuzzInput(const std::uint8_t* data, std::size_t size);

// The extensions the first byte picks from (modulo their count).
inline constexpr const char* kProbeFuzzExtensions[] = {"mp3", "ts",   "aac", "wav", "mp4", "flac",
                                                       "ogg", "mkv",  "avi", "swf", "wma", "m2ts",
                                                       "amr", "ac3",  "flv", "bin"};
