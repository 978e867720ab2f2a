#pragma once
// Questions the engine asks the MediaInfo library when FFmpeg cannot answer:
// duration and first audio / video bit rates. The library (Debian's
// libmediainfo.so.0) is loaded at run time, once, under a lock; when it is
// missing every query gives 0 and the program goes on. Queries are answered by
// separate, long-running bv_mediainfo_query programs with a time limit on every
// answer, because MediaInfo can loop without end on some damaged files.
#include <memory>
#include <string>

#include "MCFmtBugfixer.h"

double MediaInfoGetDuration(const wchar_t* path);   // seconds, 0 when unknown
double MediaInfoGetDuration(const char* path);      // UTF-8 path
// MediaInfoGetDuration as the demuxer's format bug-fixers take it: every
// demuxer of the engine is given this (MCDeMuxerBase::SetDurationQuery).
MediaDurationQuery MediaInfoDurationQuery();
double MediaInfoGetAudioBitRate(const wchar_t* path); // kbit/s, 0 when unknown
int MediaInfoGetVideoBitRate(const wchar_t* path);    // kbit/s, truncated, 0 when unknown

// MediaInfo's stream kinds, as its C interface numbers them.
enum MediaInfoStream { MediaInfoStreamGeneral = 0, MediaInfoStreamVideo = 1, MediaInfoStreamAudio = 2 };

// One field of the first stream of a kind, as the queries above ask it. 0 with
// the field's text (empty when MediaInfo has no value or cannot read the file),
// or a negative errno value with empty text: -EINVAL for a null path or
// parameter, -ELIBACC when the library is not there, -ETIMEDOUT when MediaInfo
// ran out of time on this file (now or before), -EIO when the query program
// failed, or the error of starting it.
[[nodiscard]] int MediaInfoGetField(const wchar_t* path, MediaInfoStream streamKind, const wchar_t* parameter,
                                    std::wstring& text);

// Has MediaInfo start reading a file for the probe's fields (duration, audio
// and video bit rates) in the background, so that it reads while FFmpeg does
// and the probe waits for the slower of the two instead of both in turn. The
// queries above about this file then take that answer, which is the one they
// would have got by asking. An answer no query took is dropped with this
// object. Nothing is asked ahead when the library is missing, the answer is
// known already or MediaInfo ran out of time on the file before.
struct MediaInfoInFlight;
class MediaInfoAhead {
public:
    explicit MediaInfoAhead(const std::wstring& path);
    ~MediaInfoAhead();
    MediaInfoAhead(const MediaInfoAhead&) = delete;
    MediaInfoAhead& operator=(const MediaInfoAhead&) = delete;

private:
    std::shared_ptr<MediaInfoInFlight> m_flight;
};

// MediaInfo's "hh:mm:ss.mmm" form to seconds; empty or odd text gives 0, and the
// result is always finite.
double ParseHmsDuration(const std::wstring& text);
std::wstring MediaInfoUtf8ToWide(const std::string& text);

// True once the library is loaded; tries to load it when it is not.
bool MediaInfoAvailable();
// A query program is killed when it has not answered within this time (10 s by
// default); the query then gives 0, and further queries about the same
// unchanged file give 0 at once.
void MediaInfoSetTimeout(int milliseconds);
// Names the library file to load instead of Debian's (tests use it to simulate a
// missing library). Takes effect only while the library is not loaded yet.
void MediaInfoSetLibraryName(const char* fileName);
// Names the query program to run instead of the bv_mediainfo_query found beside
// this process's executable; null or empty goes back to that one. Running
// programs are ended and answers kept from them forgotten. A program that
// cannot be started or fails answers nothing, so every query gives 0.
void MediaInfoSetQueryProgram(const char* path);
