#pragma once
// The in-process WM_COPYDATA record and its sending. The record carries a pointer into
// the sender's memory, so it is only ever sent to a window of the same process.
#include <cstddef>
#include <cstdint>

#include "win32/Window.h"

// 536 bytes, the layout that receivers check: code, 260 UTF-16 code units, 4 bytes of
// padding, then the pointer to a wide text in the sender's address space.
struct CopyDataCommand {
    std::int32_t code = -1;
    char16_t text[260] = {};
    const wchar_t* textPointer = nullptr;
};
static_assert(sizeof(CopyDataCommand) == 536, "the copy-data record is 536 bytes");
static_assert(offsetof(CopyDataCommand, text) == 4, "text follows the code");
static_assert(offsetof(CopyDataCommand, textPointer) == 528, "the pointer follows 4 bytes of padding");

// The command that asks the bottom bar's embedded page to run the script behind textPointer.
constexpr std::int32_t kCopyDataRunScript = 20002;

// dwData 0, cbData 536, lpData the record.
COPYDATASTRUCT MakeCopyDataStruct(const CopyDataCommand* record);
// Sends the record with WM_COPYDATA and returns whether the receiver answered non-zero.
// False, with nothing sent, for a null window or record and for a window of another
// process.
bool SendCopyData(const CopyDataCommand* record, HWND target);
bool SendCopyDataBool(const CopyDataCommand* record, HWND target);
// The record in a received WM_COPYDATA; null when cbData is not 536 or data is missing.
const CopyDataCommand* ReadCopyData(LPARAM lParam);
