// Sending and reading the in-process copy-data record.
#include "CopyData.h"

#include <unistd.h>

COPYDATASTRUCT MakeCopyDataStruct(const CopyDataCommand* record)
{
    COPYDATASTRUCT cds{};
    cds.dwData = 0;
    cds.cbData = sizeof(CopyDataCommand);
    cds.lpData = const_cast<CopyDataCommand*>(record);
    return cds;
}

bool SendCopyData(const CopyDataCommand* record, HWND target)
{
    if (!target || !record) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(target, &pid);
    // The pointer inside means nothing elsewhere, and another process has no business
    // reading our memory's addresses.
    if (pid != static_cast<DWORD>(::getpid())) return false;
    COPYDATASTRUCT cds = MakeCopyDataStruct(record);
    return SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != 0;
}

bool SendCopyDataBool(const CopyDataCommand* record, HWND target) { return SendCopyData(record, target); }

const CopyDataCommand* ReadCopyData(LPARAM lParam)
{
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!cds || cds->cbData != sizeof(CopyDataCommand) || !cds->lpData) return nullptr;
    return static_cast<const CopyDataCommand*>(cds->lpData);
}
