#pragma once
// What an input may make FFmpeg read: the one local file it names (or the
// engine's own byte source), nothing else. A file is read for what it holds,
// never as directions to open other files or streams: playlists and
// concatenation scripts are refused, whatever the file's name, and so are
// protocols other than the local file system.
struct AVFormatContext;
struct AVDictionary;

// Makes a freshly allocated input context refuse every open but the one of
// the URL it is opened with (a demuxer's nested opens of other files fail
// with AVERROR(EPERM)). Call before avformat_open_input.
void RestrictInputContext(AVFormatContext* ctx);
// Adds the protocol and demuxer white lists to the options of an open; an
// entry of the same name that the caller put there is replaced.
void RestrictInputOptions(AVDictionary** options);
// True for a demuxer whose input names other files or streams to open
// (playlists, concatenation and stream descriptions); such inputs are refused.
[[nodiscard]] bool IsRefusedDemuxer(const char* name);
// Whether the file at `url` is one of the refused kinds, judged by its content
// as FFmpeg detects it; the file is only looked at, never followed.
[[nodiscard]] bool IsRefusedInputFile(const char* url);
// After an open of `url` failed with `code`: AVERROR(EPERM) when the file is
// one of the refused kinds, so that the user learns why; else `code`.
[[nodiscard]] int ExplainRefusedInput(const char* url, int code);
