#pragma once
// How bv_mediainfo_query has MediaInfo read one file: the program opens the
// file itself, and a child process that may open nothing feeds its bytes to
// MediaInfo's buffer interface. MediaInfo never learns a name, and whatever
// it tries to open on its own (the entries of a playlist, the neighbours of a
// file) fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The parts of MediaInfo's C interface used here. Debian's build is the
// Unicode one, so its texts are wchar_t.
struct MediaInfoLibrary {
    using New = void* (*)();
    using Delete = void (*)(void*);
    using BufferInit = size_t (*)(void*, uint64_t fileSize, uint64_t fileOffset);
    using BufferContinue = size_t (*)(void*, uint8_t* buffer, size_t size);
    using BufferGoToGet = uint64_t (*)(void*);
    using BufferFinalize = size_t (*)(void*);
    using Close = void (*)(void*);
    using Get = const wchar_t* (*)(void*, int kind, size_t number, const wchar_t* parameter, int info, int search);

    // Loads the library file and finds every entry point: false when any is missing.
    bool Load(const char* file);

    New create = nullptr;
    Delete destroy = nullptr;
    BufferInit bufferInit = nullptr;
    BufferContinue bufferContinue = nullptr;
    BufferGoToGet bufferGoToGet = nullptr;
    BufferFinalize bufferFinalize = nullptr;
    Close close = nullptr;
    Get get = nullptr;
};

// One field: MediaInfo's stream kind number and the parameter (UTF-8).
using MediaInfoField = std::pair<int, std::string>;

// The answer to one request: the text of each field (UTF-8), each followed by
// a NUL, in the order asked. Every text is empty when the path names no
// regular file, the file cannot be read, or the child reading it fails or
// cannot be shut in.
std::string AnswerInSandbox(const MediaInfoLibrary& library, const std::string& path,
                            const std::vector<MediaInfoField>& fields);
