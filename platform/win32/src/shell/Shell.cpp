// Special folders over the XDG base and user folders.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>

#include "error/Win32Private.h"
#include "win32/Shell.h"

using namespace win32;

// Maps Windows folder ids to Linux paths: FolderOf picks, for a CSIDL number, a base folder from
// an environment variable or a user folder read from user-dirs.dirs, with a path below the home
// folder as the fallback. An empty string means that no folder is known, and the exported
// functions turn it into an error. Paths stay UTF-8 inside and become wide only when handed out,
// either into the caller's buffer of MAX_PATH characters or into a new block that the caller
// releases with CoTaskMemFree.
const KNOWNFOLDERID FOLDERID_Downloads = {0x374DE290, 0x123F, 0x4565, {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};

namespace {

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    // getpwuid_r puts the strings of pw into this buffer, so pw_dir points into the stack and is
    // copied into the returned string. An entry too long for it makes the call fail, which gives
    // an empty result.
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) return found->pw_dir;
    return std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::string BaseFolder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value && *value == '/') return value;
    std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + fallback;
}

// The XDG user folder from user-dirs.dirs (only the "$HOME/..." and absolute forms that
// xdg-user-dirs writes), else HOME + fallback.
std::string UserFolder(const char* key, const char* fallback)
{
    std::string home = HomeFolder();
    if (home.empty()) return std::string();
    std::ifstream in(BaseFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    std::string prefix = std::string(key) + "=\"";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::size_t end = line.find('"', prefix.size());
        if (end == std::string::npos) break;
        std::string value = line.substr(prefix.size(), end - prefix.size());
        // With home "/home/u", the value "$HOME/Music" loses its first five characters and becomes
        // "/home/u/Music".
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/' && value.find("..") == std::string::npos) {
            while (value.size() > 1 && value.back() == '/') value.pop_back();
            return value;
        }
        // The first line for the key decides: if its value is unusable, the fallback is taken and
        // later lines are not read.
        break;
    }
    return home + "/" + fallback;
}

std::string FolderOf(int csidl)
{
    // The mask drops the flag bits, so an id combined with CSIDL_FLAG_CREATE still finds its case.
    switch (csidl & 0xFF) {
    case CSIDL_COMMON_APPDATA:
    case CSIDL_LOCAL_APPDATA: return BaseFolder("XDG_DATA_HOME", ".local/share");
    case CSIDL_APPDATA: return BaseFolder("XDG_CONFIG_HOME", ".config");
    case CSIDL_PROFILE: return HomeFolder();
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return UserFolder("XDG_DESKTOP_DIR", "Desktop");
    case CSIDL_PERSONAL: return UserFolder("XDG_DOCUMENTS_DIR", "Documents");
    case CSIDL_MYMUSIC:
    case CSIDL_COMMON_MUSIC: return UserFolder("XDG_MUSIC_DIR", "Music");
    case CSIDL_MYVIDEO: return UserFolder("XDG_VIDEOS_DIR", "Videos");
    case CSIDL_MYPICTURES: return UserFolder("XDG_PICTURES_DIR", "Pictures");
    case CSIDL_STARTUP: {
        std::string config = BaseFolder("XDG_CONFIG_HOME", ".config");
        // Without the test an unknown home would give "/autostart", a folder at the root.
        return config.empty() ? config : config + "/autostart";
    }
    case CSIDL_FONTS: {
        std::string data = BaseFolder("XDG_DATA_HOME", ".local/share");
        return data.empty() ? data : data + "/fonts";
    }
    case CSIDL_PROGRAMS: {
        std::string data = BaseFolder("XDG_DATA_HOME", ".local/share");
        return data.empty() ? data : data + "/applications";
    }
    default: return std::string();  // no Linux meaning
    }
}

bool MakeTree(const std::string& path)
{
    // Starting at 1 skips the leading slash, which would give an empty prefix. "/a/b" makes "/a"
    // at i = 2 and "/a/b" at i = 4.
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string prefix = path.substr(0, i);
            if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st {};
    // EEXIST is also reported for a plain file, so the end result must be checked to be a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR buffer, int csidl, BOOL create)
{
    if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
    std::string folder = FolderOf(csidl);
    if (folder.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    if ((create || (csidl & CSIDL_FLAG_CREATE)) && !MakeTree(folder)) return FailErrno(errno);
    std::wstring wide = FromUtf8(folder);
    // The terminator needs a place too, so the longest path that fits has MAX_PATH - 1 characters.
    if (wide.size() >= MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE);
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    return TRUE;
}

HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR buffer)
{
    return SHGetSpecialFolderPathW(owner, buffer, csidl & ~CSIDL_FLAG_CREATE, (csidl & CSIDL_FLAG_CREATE) != 0)
               ? S_OK
               : E_FAIL;
}

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, LPWSTR* path)
{
    if (!path) return E_INVALIDARG;
    *path = nullptr;
    // Ids are compared byte by byte. The output is already null here, so a caller sees no stale
    // pointer after a failure.
    if (std::memcmp(&id, &FOLDERID_Downloads, sizeof id) != 0) return E_INVALIDARG;
    std::string folder = UserFolder("XDG_DOWNLOAD_DIR", "Downloads");
    if (folder.empty()) return E_FAIL;
    std::wstring wide = FromUtf8(folder);
    auto* out = static_cast<wchar_t*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
    if (!out) return E_FAIL;
    std::wmemcpy(out, wide.c_str(), wide.size() + 1);
    *path = out;
    return S_OK;
}

// malloc(0) may return null, which a caller would take for lack of memory.
void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* memory) { std::free(memory); }
BOOL IsUserAnAdmin() { return ::geteuid() == 0 ? TRUE : FALSE; }
