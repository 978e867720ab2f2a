#pragma once
// The update check's dialogs: when a newer version is published and the user agrees
// (or the update is forced), the maker's updater is started and the program may close.
// UI thread only.
#include "win32/Types.h"

// true when the updater was started. manual: say so when no newer version exists.
bool CheckForUpdate(HWND owner, bool manual);
