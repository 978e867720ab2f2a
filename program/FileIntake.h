#pragma once
// File intake: the files and folders that the user picks in the file dialogs or drops
// on the main window become the list of paths the controller analyses. Every candidate
// is asked of the controller (IMdlCtrlr::CheckFile); one message reports how many were
// refused.
//
// Folders are walked on a worker thread (CIntakeScan), so that neither the drag source
// nor the window waits for a large tree, and the walk stops at once when the user
// cancels. The walk goes depth first through symbolic links, enters each real folder
// once per intake (by device and inode, so a link loop ends), never enters a pseudo file
// system (proc, sysfs, devtmpfs, cgroup...: /proc/self/root alone leads to the whole
// machine), and takes regular files only (a FIFO or a device is never opened). The
// dialogs, the controller's answers and the message belong to the UI thread.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "win32/Types.h"

class IMdlCtrlr;

struct IntakeCounters {
    int accepted = 0;
    int unsupported = 0;  // CheckFile -4, and chosen entries that are not regular files
    int listed = 0;       // CheckFile -5
};

// What a walk met, in the order met: the files to ask the controller about (an entry
// that cannot be examined, such as a dangling link, is one of them), and the chosen
// entries refused outright because they are no regular files.
struct IntakeFinds {
    std::vector<std::wstring> files;
    int refused = 0;
};

// Walks chosen or dropped entries: a folder is scanned, anything else is examined as a
// chosen file. Ends at the next entry once stop is set. `found`, when given, hears the
// number of files met so far every now and then. Any thread.
IntakeFinds FindIntakeFiles(const std::vector<std::wstring>& entries, const std::atomic<bool>& stop,
                            const std::function<void(int found)>& found = {});
// Asks the controller about every file found; the accepted ones are appended. UI thread.
void CheckFoundFiles(const IntakeFinds& finds, IMdlCtrlr& controller, std::vector<std::wstring>& paths,
                     IntakeCounters& counters);
// The names a drop brings, whole, in the order dropped.
std::vector<std::wstring> DroppedPaths(HDROP drop);

// One intake's walk on a worker thread. The UI thread starts it and hears from it
// through `post`, which must run its work later on the UI thread (a thread-safe post).
class CIntakeScan {
public:
    using Post = std::function<void(std::function<void()> work)>;
    CIntakeScan() = default;
    ~CIntakeScan();  // stops and waits for the worker
    CIntakeScan(const CIntakeScan&) = delete;
    CIntakeScan& operator=(const CIntakeScan&) = delete;

    // Walks the entries; on the UI thread `found` hears the number of files met so far
    // now and then, and `done` gets what was found, unless the walk was stopped first.
    void Start(std::vector<std::wstring> entries, Post post, std::function<void(int)> found,
               std::function<void(IntakeFinds)> done);
    // Stops the walk: nothing more comes from it. Does not wait for the worker.
    void Stop();
    // From Start until `done` has been called or Stop.
    bool Running() const { return m_running; }

private:
    struct Walk;
    std::shared_ptr<Walk> m_walk;
    std::thread m_worker;
    bool m_running = false;
};

// 0 when at least one path was accepted, else -10001.
int SelectInputFiles(IMdlCtrlr& controller, std::vector<std::wstring>& paths);
// Lets the user choose a custom output folder; the product folder inside it becomes the
// new text (created). Unchanged when nothing was chosen. 0.
int SelectOutputFolder(std::wstring& folder);

bool PickInputFiles(IMdlCtrlr& controller, std::vector<std::wstring>& paths);
// The folder chooser opens in the folder last chosen in this session, else in the
// user's music folder, else in the home folder.
bool PickInputFolders(std::vector<std::wstring>& paths);
// Examines one dropped or chosen path that is not a folder.
void ExamineFile(const std::wstring& path, IMdlCtrlr& controller, std::vector<std::wstring>& paths,
                 IntakeCounters& counters);
// The one message of an intake (none when there is nothing to say).
std::wstring IntakeResultText(const IntakeCounters& counters, bool folderIntake);
void ShowIntakeResult(const IntakeCounters& counters, bool folderIntake);
