#pragma once
// The error record that every engine object keeps, and the table of readable
// texts for the codes the engine meets.
#include <cstdint>
#include <string>

struct EngineErrorRecord {
    int32_t code = 0;     // negative FFmpeg error value, 0 when nothing was recorded
    std::string where;    // failing step, "Class::Method" (UTF-8)
    std::string message;  // readable text of the code (UTF-8)

    // Stores the code, its message (table first, FFmpeg's text otherwise) and the
    // step name. Never fails; replaces what the record held before.
    void SetError(int32_t errorCode, const char* step);

    // A record counts as filled when it carries a message, whatever its code.
    bool IsFilled() const { return !message.empty(); }
};

struct EngineErrorRow {
    int32_t code;
    const char* name;     // reference only, never shown
    const char* message;  // UTF-8
};

// The static table, in its fixed order; the first row with a code wins.
extern const EngineErrorRow EngineErrorTable[];
extern const int EngineErrorTableSize;

// Message for a code as SetError picks it.
std::string EngineErrorMessage(int32_t code);
