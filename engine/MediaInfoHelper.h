#pragma once
// The running bv_mediainfo_query programs that answer the engine's MediaInfo
// questions (see mediainfo_query/MediaInfoQueryMain.cpp for the protocol). A
// question takes an idle program, or starts one, and gives it back when it has
// answered; a program that fails or runs out of time is killed and reaped, so a
// later question starts a fresh one. Any number of threads may ask at once.
#include <string>
#include <utility>
#include <vector>

// One field to ask: MediaInfo's stream kind number and the parameter (UTF-8).
using MediaInfoFieldRequest = std::pair<int, std::string>;

// Asks every field of `fields` about one file (UTF-8 path) in one round trip,
// through `program` loading `library`, within `timeoutMs`. 0 with one UTF-8
// text per field in `answers`; -ETIMEDOUT when the program did not answer in
// time; -EIO when it failed or ended without answering; or the negative errno of
// starting it (-ENOENT, -EACCES...). `answers` is empty on failure.
[[nodiscard]] int MediaInfoHelperAsk(const std::string& program, const std::string& library, int timeoutMs,
                                     const std::string& path, const std::vector<MediaInfoFieldRequest>& fields,
                                     std::vector<std::string>& answers);

// Ends every idle program (for instance when the program to run changes).
void MediaInfoHelperStopIdle();
