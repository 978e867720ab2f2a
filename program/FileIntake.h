#pragma once
// File intake: the files and folders that the user picks in the file dialogs or drops
// on the main window become the list of paths the controller analyses. Every candidate
// is asked of the controller (IMdlCtrlr::CheckFile); folders are scanned depth first,
// through symbolic links, each folder once per intake (by device and inode, so a link
// loop ends), taking regular files (a FIFO or a device is never opened, so it cannot
// block the UI thread); one message reports how many were refused. UI thread only.
#include <set>
#include <string>
#include <vector>

#include "win32/Types.h"

class IMdlCtrlr;

struct IntakeCounters {
    int accepted = 0;
    int unsupported = 0;  // CheckFile -4, and entries that are not regular files
    int listed = 0;       // CheckFile -5
};

// 0 when at least one path was accepted, else -10001.
int SelectInputFiles(IMdlCtrlr& controller, std::vector<std::wstring>& paths);
// 0 when the dialog was cancelled or something was accepted; -10001 when folders were
// chosen but nothing in them was accepted.
int SelectInputFolder(IMdlCtrlr& controller, std::vector<std::wstring>& paths);
// Examines what was dropped; shows nothing, so that the drop can be finished before the
// counters' message (ShowIntakeResult) comes. 0.
int CollectDroppedFiles(HDROP drop, IMdlCtrlr& controller, std::vector<std::wstring>& paths,
                        IntakeCounters& counters);
// Lets the user choose a custom output folder; the product folder inside it becomes the
// new text (created). Unchanged when nothing was chosen. 0.
int SelectOutputFolder(std::wstring& folder);

bool PickInputFiles(IMdlCtrlr& controller, std::vector<std::wstring>& paths);
bool PickInputFolders(std::vector<std::wstring>& paths);
// Scans a folder depth first; each real folder is entered once (by device and inode).
void ScanFolder(const std::wstring& folder, IMdlCtrlr& controller, std::vector<std::wstring>& paths,
                IntakeCounters& counters);
// Examines one dropped or chosen path that is not a folder.
void ExamineFile(const std::wstring& path, IMdlCtrlr& controller, std::vector<std::wstring>& paths,
                 IntakeCounters& counters);
// The one message of an intake (none when there is nothing to say).
std::wstring IntakeResultText(const IntakeCounters& counters, bool folderIntake);
void ShowIntakeResult(const IntakeCounters& counters, bool folderIntake);
