#pragma once
// System helpers: text fitting, percentage scaling, window activation, the mounted
// file systems, shutdown, the autostart entry, folder creation, desktop shortcuts and
// version records.
//
//   Text fitting   EllipsizeTextWith, CompactPathTextWith (over a measuring function;
//                  the toolkit's windows supply one)
//   Geometry       ScaleByPercent, FitRectInside, ShowWindowOnTop
//   System         GetLogicalDrivesAsUser, ShutdownSystem, EnableShutdownPrivilege,
//                  IsAutostartRegistered, SetAutostart, ParentFolderOfPath,
//                  CreatePathFolders, CreateShortcut, GetFileVersion, GetWindowsVersion
//
// Linux meanings: "drives" are the mount points of block-device file systems; shutdown,
// restart and log-off go to systemd (systemctl, loginctl) started with an argument
// vector; autostart entries are freedesktop .desktop files in $XDG_CONFIG_HOME/autostart
// and shortcuts are .desktop launchers. No shell ever sees a command line built here.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <win32/Types.h>

// ---- Text fitting ----------------------------------------------------------------------------
// Width in pixels of a text in some font.
using TextMeasure = std::function<int(const std::wstring& text)>;
// The text when it fits width with a character to spare; otherwise the longest leading
// part that, followed by "...", is not wider than width; empty when nothing fits.
std::wstring EllipsizeTextWith(const std::wstring& text, int width, const TextMeasure& measure);
// A path shortened in its middle with "..." (keeping the file name) to fit width.
std::wstring CompactPathTextWith(const std::wstring& path, int width, const TextMeasure& measure);

// ---- Geometry and windows ------------------------------------------------------------------
// floorf(a * percent / 100 + 0.5) in single precision, truncated to int.
int ScaleByPercent(int a, int percent);
// Moves rect (keeping its size) inside bounds; 0 when either is null or rect is
// larger than bounds, else 1.
int FitRectInside(RECT* rect, const RECT* bounds);
// Activates, focuses, restores, shows and raises the window; 0 when it is no window.
int ShowWindowOnTop(HWND hwnd);

// ---- System --------------------------------------------------------------------------------
// The mount points of block-device file systems, each ending in "/", as NUL-separated
// texts ending with an extra NUL. 0 on success; ERROR_INSUFFICIENT_BUFFER (the buffer
// cleared) when they do not fit length characters; another error code on failure.
DWORD GetLogicalDrivesAsUser(DWORD length, wchar_t* buffer);

// Runs a program with an argument vector and returns its exit status (-1 when it could
// not run). Tests replace it; the default waits for the program.
using SystemCommandRunner = std::function<int(const std::vector<std::string>& argv)>;
void SetSystemCommandRunner(SystemCommandRunner runner);
// mode 0 logs the session off, 1 shuts down, 2 restarts; force ignores the programs
// that inhibit it. 0 for a mode above 2 or when the request fails, else 1.
int ShutdownSystem(int mode, bool force);
// 1 when systemd's tools are there to take the request (the system asks the user for
// any rights it needs), else 0.
int EnableShutdownPrivilege();

// The autostart entry <name>.desktop exists and its command fits 1,024 bytes.
bool IsAutostartRegistered(const std::wstring& name);
// Writes (enable) or removes the entry that starts argv at log-in. False for a name
// that is not a plain file name, an argument with control characters, or when the
// autostart folder cannot be made.
bool SetAutostart(bool enable, const std::wstring& name, const std::vector<std::wstring>& argv);

// The path without its last component ("/a/b" gives "/a", "/a/b/" gives "/a/b", "/x"
// gives "/"); the root and the empty text stay as they are.
std::wstring ParentFolderOfPath(const std::wstring& path);
// Creates every missing folder along path; true when path exists afterwards.
bool CreatePathFolders(const std::wstring& path);
// A .desktop launcher at shortcut (".lnk" becomes ".desktop"; ".desktop" is added when
// missing) that runs target with args, working in the shortcut's folder. iconIndex has
// no meaning here.
bool CreateShortcut(const std::wstring& shortcut, const std::wstring& target, const std::vector<std::wstring>& args,
                    const std::wstring& description, const std::wstring& iconPath, int iconIndex);

struct FileVersion {
    std::uint32_t major = 0, minor = 0, build = 0, revision = 0;
};
// The file's fixed version record; all 0 when it has none.
FileVersion GetFileVersion(const std::wstring& path);
// The system's version record, read once.
FileVersion GetWindowsVersion();

// The quoted form of argv for a .desktop file's Exec key.
std::string DesktopExecLine(const std::vector<std::wstring>& argv);
