#pragma once
// The file and folder chooser: GTK's native chooser (portal-aware) on the GTK back
// end; on the headless back end a test scripts the answer (win32/Headless.h).
#include <string>
#include <utility>
#include <vector>
#include "win32/Types.h"

struct FileDialogRequest {
    HWND owner = nullptr;
    bool save = false;
    bool pickFolders = false;
    bool multiSelect = false;
    bool mustExist = true;
    std::wstring title;
    std::wstring initialFolder;  // empty: where the chooser opens by itself
    std::wstring initialName;    // save dialogs
    // (display name, patterns joined by ';' such as L"*.mp3;*.WAV"); patterns match
    // without regard to case. No filter: all files.
    std::vector<std::pair<std::wstring, std::wstring>> filters;
};

// Shows the chooser modally (owner disabled meanwhile; the loop keeps running).
// Returns 1 with the chosen paths (in the chooser's order; folders without a
// trailing '/'), 0 when cancelled, -1 when no chooser could be shown.
int RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>* results);
// Closes an open chooser as cancelled (from inside the loop, e.g. a modal registry pop).
void CancelFileDialog();
// Whether a name matches one pattern list of a filter (what the headless back end
// and tests use; GTK applies the same rule through its filters).
bool FileDialogFilterMatches(const std::wstring& patterns, const std::wstring& fileName);
