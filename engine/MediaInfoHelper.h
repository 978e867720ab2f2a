#pragma once
// The running bv_mediainfo_query programs that answer the engine's MediaInfo
// questions (see mediainfo_query/MediaInfoQueryMain.cpp for the protocol). A
// question takes an idle program, or starts one, and gives it back when it has
// answered; a program that fails or runs out of time is killed and reaped, so a
// later question starts a fresh one. Any number of threads may ask at once.
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One field to ask: MediaInfo's stream kind number and the parameter (UTF-8).
using MediaInfoFieldRequest = std::pair<int, std::string>;

// A question sent to a program whose answer has not been read yet. Letting go
// of a call without reading its answer leaves the program to finish it in the
// background: its answer is read and dropped before the program serves again,
// and it is killed if it runs out of time.
struct MediaInfoCall;
struct MediaInfoCallRelease {
    void operator()(MediaInfoCall* call) const;
};
using MediaInfoCallPtr = std::unique_ptr<MediaInfoCall, MediaInfoCallRelease>;

// Sends every field of `fields` about one file (UTF-8 path) to a program
// running `program` with `library`, without waiting for the answer, which is
// due within `timeoutMs` from now. 0 with the call in `call`; -ETIMEDOUT or
// -EIO when the question could not be sent; or the negative errno of starting
// the program (-ENOENT, -EACCES...).
[[nodiscard]] int MediaInfoHelperSend(const std::string& program, const std::string& library, int timeoutMs,
                                      const std::string& path, const std::vector<MediaInfoFieldRequest>& fields,
                                      MediaInfoCallPtr& call);

// Waits for the answer of a sent call: 0 with one UTF-8 text per field in
// `answers`; -ETIMEDOUT when the program did not answer in time; -EIO when it
// failed or ended without answering. `answers` is empty on failure.
[[nodiscard]] int MediaInfoHelperReceive(MediaInfoCallPtr call, std::vector<std::string>& answers);

// Send and receive in one: the whole question, answered within `timeoutMs`.
[[nodiscard]] int MediaInfoHelperAsk(const std::string& program, const std::string& library, int timeoutMs,
                                     const std::string& path, const std::vector<MediaInfoFieldRequest>& fields,
                                     std::vector<std::string>& answers);

// Ends every program that is not busy with a call (for instance when the
// program to run changes), and every program still finishing a call let go.
void MediaInfoHelperStopIdle();
