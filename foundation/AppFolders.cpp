// Application folders, name reservation and the simple process helpers.
#include "AppFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <mutex>

#include "FileOps.h"
#include "PathUtil.h"
#include "TextUtil.h"
#include "win32/File.h"
#include "win32/Shell.h"
#include "win32/Spawn.h"
#include "win32/Sync.h"
#include "win32/Window.h"

namespace {

constexpr wchar_t kAppFolderName[] = L"Brevindo";

// Makes the test and the reservation of a name, and the creation of folder trees, one
// step for every thread of the process.
std::mutex& NameLock()
{
    // Built on first use, so it is ready even for a call made during static initialization. It is
    // not recursive: a function holding it must not call CreateDirectoryTree, which takes it too.
    static std::mutex lock;
    return lock;
}

std::atomic<int> g_nameCounter{0};

std::wstring SpecialFolder(int csidl)
{
    // Zeroed and tested through the call's result, so a failed lookup gives an empty string. The
    // last argument, FALSE, asks for no folder to be created.
    wchar_t buf[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, buf, csidl, FALSE)) return std::wstring();
    return buf;
}

// The numbered form of a wanted name.
std::wstring NumberedName(const std::wstring& folder, const std::wstring& title, const std::wstring& middle,
                          int n, const std::wstring& ext)
{
    // The folder is joined as it is and needs its trailing "/"; ext comes without a dot. "/v/",
    // "a", "_sdAudio", 0 and "mp3" give "/v/a_sdAudio(0).mp3".
    std::wstring name = folder + title + middle + L"(" + std::to_wstring(n) + L")";
    if (!ext.empty()) name += L"." + ext;
    return name;
}

// Creates path as a new empty file. 1: reserved; 0: the name is taken; -1: failure.
int Reserve(const std::wstring& path)
{
    std::string native = WideToUtf8(path);
    // PATH_MAX counts the terminating NUL, so a path of exactly that many bytes is already too
    // long.
    if (native.empty() || native.size() >= PATH_MAX) return -1;
    // With O_EXCL the kernel tests and creates in one step, and a symbolic link at the name counts
    // as taken even if it points nowhere.
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return 1;
    }
    // Only a taken name is worth another number; other errors, such as a missing permission, would
    // repeat for each number and keep the caller looping.
    return errno == EEXIST ? 0 : -1;
}

bool NameTaken(const std::wstring& path)
{
    struct stat st {};
    // lstat looks at the link itself, so a dangling link also counts as taken.
    return ::lstat(WideToUtf8(path).c_str(), &st) == 0;
}

}  // namespace

// ---- Folders and files -----------------------------------------------------------------------

std::wstring GetModuleFolder()
{
    std::wstring path;
    if (!GetModulePath(path)) return std::wstring();
    std::size_t slash = path.find_last_of(L'/');
    // "/opt/app/run" gives "/opt/app".
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

void GetModuleFolder(wchar_t* buffer)
{
    if (!buffer) return;
    std::wstring folder = GetModuleFolder();
    // Strictly shorter than MAX_PATH, because the copy below includes the terminating NUL.
    if (folder.size() >= MAX_PATH) return;
    std::wmemcpy(buffer, folder.c_str(), folder.size() + 1);
}

bool SetCurrentDirToModule()
{
    std::wstring folder = GetModuleFolder();
    // The empty test comes first, since an empty folder plus "/" would name the root.
    return !folder.empty() && SetCurrentDirectoryW((folder + L"/").c_str());
}

bool SetCurrentDirToAppData()
{
    std::wstring folder = GetAppDataFolder();
    return !folder.empty() && SetCurrentDirectoryW(folder.c_str());
}

std::wstring GetSharedDataFolder() { return SpecialFolder(CSIDL_COMMON_APPDATA); }

std::wstring GetAppDataFolder()
{
    std::wstring shared = GetSharedDataFolder();
    if (shared.empty()) return std::wstring();
    return shared + L"/" + kAppFolderName + L"/";
}

std::wstring GetAppDataSubFolder()
{
    std::wstring folder = GetAppDataFolder();
    // The folder name appears twice: ".../share/Brevindo/Brevindo/".
    return folder.empty() ? folder : folder + kAppFolderName + L"/";
}

std::wstring GetConfigIniPath()
{
    std::wstring folder = GetAppDataFolder();
    return folder.empty() ? folder : folder + L"config.ini";
}

std::wstring GetModuleConfigIniPath() { return GetModuleFolder() + L"/config.ini"; }

bool EnsurePrivateFolder(const std::wstring& path)
{
    // Trailing slashes are stripped because lstat on "tmp/" would follow a link named tmp instead
    // of reporting it.
    std::string native = WideToUtf8(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    if (native.empty()) return false;
    // Creates first and inspects afterwards, so a folder made by someone else in between is still
    // checked. Only the last component is created; its parents must exist.
    if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // The mask includes the setuid, setgid and sticky bits, so 0755 and 02700 are both brought to
    // 0700, as is a new folder that the umask narrowed.
    return (st.st_mode & 07777) == 0700 || ::chmod(native.c_str(), 0700) == 0;
}

std::wstring GetAppTempFolder()
{
    std::wstring folder = GetAppDataFolder();
    if (folder.empty()) return folder;
    // EnsurePrivateFolder makes just "tmp", so the data folder has to exist first.
    CreateDirectoryTree(folder);
    std::wstring temp = folder + L"tmp/";
    return EnsurePrivateFolder(temp) ? temp : std::wstring();
}

void GetDesktopFolder(wchar_t* buffer)
{
    if (!buffer) return;
    wchar_t buf[MAX_PATH] = {};
    // Copies all MAX_PATH characters, so the caller's buffer must hold that many.
    if (SHGetSpecialFolderPathW(nullptr, buf, CSIDL_DESKTOP, FALSE)) std::wmemcpy(buffer, buf, MAX_PATH);
}

std::wstring GetMyVideosFolder() { return SpecialFolder(CSIDL_MYVIDEO); }

std::wstring GetPublicMusicFolder() { return SpecialFolder(CSIDL_COMMON_MUSIC); }

std::wstring GetSharedAppFolder() { return GetAppDataFolder(); }

// ---- Names and folder trees -------------------------------------------------------------------

std::wstring MakeUniqueFileName(const std::wstring& wanted)
{
    if (wanted.empty() || wanted.back() == L'/') return std::wstring();
    std::wstring folder = GetPathFolder(wanted);
    std::wstring title = GetPathTitle(wanted);
    std::wstring ext = GetPathExtension(wanted);
    if (folder == wanted) {  // a bare name: it lives in the current folder
        folder.clear();
        title = wanted;
        // "a.b.mp4" gives the title "a.b"; a name whose only dot comes first, such as ".profile",
        // stays whole.
        std::size_t dot = wanted.find_last_of(L'.');
        if (dot != std::wstring::npos && dot != 0) title = wanted.substr(0, dot);
    }
    // Must run before the lock is taken: it locks the same mutex itself and would otherwise
    // deadlock.
    CreateDirectoryTree(wanted);
    std::lock_guard<std::mutex> hold(NameLock());
    std::wstring result = wanted;
    for (int n = 1;; ++n) {
        int r = Reserve(result);
        if (r == 1) return result;
        // The test on n stops the loop before ++n could overflow.
        if (r < 0 || n >= INT_MAX) return std::wstring();
        result = NumberedName(folder, title, L"", n, ext);
    }
}

std::wstring MakeUniqueFileNameSuffixed(const std::wstring& wanted, bool suffix)
{
    std::wstring folder = GetPathFolder(wanted);
    std::wstring title = GetPathTitle(wanted);
    std::wstring ext = GetPathExtension(wanted);
    std::wstring result = wanted;
    // Numbering starts at 0 here, against 1 in MakeUniqueFileName. Nothing is created, so two
    // callers can be given the same name.
    for (int n = 0; NameTaken(result); ++n) {
        if (n >= INT_MAX) return std::wstring();
        result = NumberedName(folder, title, suffix ? L"_sdAudio" : L"", n, ext);
    }
    return result;
}

bool CreateDirectoryTree(const std::wstring& path)
{
    // Everything up to the last "/": a last component without one is a file's name.
    const std::size_t slash = path.rfind(L'/');
    // With no slash the name lies in the current folder, and with only a leading one in the root;
    // both exist. "/a/b/c.txt" leads to "/a/b", "/a/b/c/" to "/a/b/c".
    if (slash == std::wstring::npos || slash == 0) return true;
    std::lock_guard<std::mutex> hold(NameLock());
    (void)CreateFolderRecursive(path.substr(0, slash).c_str());
    // A failed creation shows up later, when the caller tries to create something inside the
    // folder.
    return true;
}

// fetch_add returns the value before the step, so the first text is "0" and simultaneous calls get
// different numbers.
std::wstring NextCounterText() { return FormatWString(L"%d", g_nameCounter.fetch_add(1)); }

// ---- Process ----------------------------------------------------------------------------------

bool CheckSingleInstance(const std::wstring& windowTitle)
{
    static HANDLE s_mutex = nullptr;  // held for the life of the process
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Brevindo.exe");
    // Read at once, before CloseHandle or another call can replace the error; CreateMutexW reports
    // an existing mutex this way even though it succeeds.
    DWORD error = GetLastError();
    if (mutex) {
        // A repeated call keeps the first handle and closes the extra one.
        if (s_mutex) CloseHandle(mutex);
        else s_mutex = mutex;
    }
    if (error != ERROR_ALREADY_EXISTS) return false;
    // An empty title is passed as null, which matches a window of this class with any title.
    HWND window = FindWindowW(L"CMainDlg", windowTitle.empty() ? nullptr : windowTitle.c_str());
    if (window) {
        SetForegroundWindow(window);
        ShowWindow(window, SW_SHOW);
        // Position and size arguments are ignored under these flags; the call only raises the
        // window in the stacking order.
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOOWNERZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
    return true;
}

bool IsUserAdmin() { return ::geteuid() == 0; }

bool RelaunchAsAdmin()
{
    // True tells the caller to end this process, so a process that is already root must answer
    // false.
    if (IsUserAnAdmin()) return false;
    std::wstring exe;
    if (!GetModulePath(exe)) return false;
    pid_t pid = 0;
    // The elevated copy runs on its own and the caller ends this process, so only a copy
    // that was started may answer true: without pkexec the program must go on.
    return bv::process::Spawn({"pkexec", WideToUtf8(exe)}, {.searchPath = true}, pid) == 0;
}
