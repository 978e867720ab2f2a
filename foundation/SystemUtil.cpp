#include "SystemUtil.h"

// Sections: text fitting · geometry and windows · drives · shutdown · autostart and
// shortcuts · folders · versions.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include <win32/Windows.h>

#include "FileOps.h"
#include "PathUtil.h"
#include "TextUtil.h"
#include "win32/Spawn.h"


// ---------------------------------------------------------------- text fitting

std::wstring EllipsizeTextWith(const std::wstring& text, int width, const TextMeasure& measure)
{
    if (text.empty() || !measure) return text;
    std::wstring prefix;
    for (wchar_t c : text) {
        prefix += c;
        if (measure(prefix) >= width) {
            prefix.pop_back();
            break;
        }
    }
    if (prefix == text) return text;
    for (std::size_t n = text.size(); n >= 1; --n) {
        const std::wstring candidate = prefix.substr(0, std::min(n, prefix.size())) + L"...";
        if (measure(candidate) <= width) return candidate;
    }
    return std::wstring();
}

std::wstring CompactPathTextWith(const std::wstring& path, int width, const TextMeasure& measure)
{
    if (path.empty() || !measure || measure(path) <= width) return path;
    const auto slash = path.find_last_of(L'/');
    if (slash == std::wstring::npos || slash == 0) return EllipsizeTextWith(path, width, measure);
    const std::wstring name = path.substr(slash); // with its "/"
    for (std::size_t keep = slash; keep-- > 0;) {
        const std::wstring candidate = path.substr(0, keep) + L"..." + name;
        if (measure(candidate) <= width) return candidate;
    }
    return EllipsizeTextWith(L"..." + name, width, measure);
}

// ---------------------------------------------------------------- geometry and windows

int ScaleByPercent(int a, int percent)
{
    const float v = static_cast<float>(a) * static_cast<float>(percent) / 100.0f + 0.5f;
    return static_cast<int>(std::floor(v));
}

int FitRectInside(RECT* rect, const RECT* bounds)
{
    if (!rect || !bounds) return 0;
    const LONG w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (w > bounds->right - bounds->left || h > bounds->bottom - bounds->top) return 0;
    LONG dx = 0, dy = 0;
    if (rect->left < bounds->left) dx = bounds->left - rect->left;
    else if (rect->right > bounds->right) dx = bounds->right - rect->right;
    if (rect->top < bounds->top) dy = bounds->top - rect->top;
    else if (rect->bottom > bounds->bottom) dy = bounds->bottom - rect->bottom;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return 1;
}

int ShowWindowOnTop(HWND hwnd)
{
    if (!IsWindow(hwnd)) return 0;
    SetActiveWindow(hwnd);
    SetFocus(hwnd);
    if (IsIconic(hwnd)) SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ShowWindow(hwnd, SW_SHOW);
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(hwnd);
    return 1;
}

// ---------------------------------------------------------------- drives

namespace {

// /proc/mounts writes space, tab, newline and backslash as octal escapes.
std::string UnescapeMountField(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool octal = s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
                           s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7';
        if (octal) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

DWORD GetLogicalDrivesAsUser(DWORD length, wchar_t* buffer)
{
    if (!buffer && length) return ERROR_INVALID_PARAMETER;
    if (buffer && length) buffer[0] = L'\0';
    std::FILE* f = std::fopen("/proc/self/mounts", "re");
    if (!f) return ERROR_PATH_NOT_FOUND;
    std::vector<std::wstring> points;
    std::set<std::wstring> seen;
    char device[4096], mountPoint[4096];
    char rest[4096];
    while (std::fscanf(f, "%4095s %4095s %4095[^\n]", device, mountPoint, rest) == 3) {
        if (device[0] != '/') continue; // only file systems on block devices
        const std::string point = UnescapeMountField(mountPoint);
        struct stat st{};
        if (::stat(point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue; // a file bound over a file
        std::wstring p = Utf8ToWide(point);
        AppendSlash(p);
        if (seen.insert(p).second) points.push_back(p);
    }
    std::fclose(f);
    std::size_t need = 1;
    for (const auto& p : points) need += p.size() + 1;
    if (!buffer || need > length) return ERROR_INSUFFICIENT_BUFFER;
    std::size_t at = 0;
    for (const auto& p : points) {
        std::copy(p.begin(), p.end(), buffer + at);
        at += p.size();
        buffer[at++] = L'\0';
    }
    buffer[at] = L'\0';
    return 0;
}

// ---------------------------------------------------------------- shutdown

namespace {

std::mutex g_runnerMutex;
SystemCommandRunner g_runner;

int RunCommand(const std::vector<std::string>& argv)
{
    SystemCommandRunner runner;
    {
        std::lock_guard<std::mutex> g(g_runnerMutex);
        runner = g_runner;
    }
    return runner ? runner(argv) : bv::process::SpawnAndWait(argv, {.searchPath = true});
}

bool InPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const auto end = dirs.find(':', start);
        const std::string d = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!d.empty() && ::access((d + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

} // namespace

void SetSystemCommandRunner(SystemCommandRunner runner)
{
    std::lock_guard<std::mutex> g(g_runnerMutex);
    g_runner = std::move(runner);
}

int EnableShutdownPrivilege() { return InPath("systemctl") && InPath("loginctl") ? 1 : 0; }

int ShutdownSystem(int mode, bool force)
{
    if (mode < 0 || mode > 2) return 0;
    EnableShutdownPrivilege();
    std::vector<std::string> argv;
    if (mode == 0) {
        const char* session = std::getenv("XDG_SESSION_ID");
        if (session && *session) argv = {"loginctl", "terminate-session", session};
        else argv = {"loginctl", "terminate-user", std::to_string(::getuid())};
    } else {
        argv = {"systemctl", mode == 1 ? "poweroff" : "reboot"};
        if (force) argv.push_back("--check-inhibitors=no");
    }
    return RunCommand(argv) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- autostart and shortcuts

namespace {

bool HasControl(const std::wstring& s)
{
    for (wchar_t c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool PlainName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find(L'/') == std::wstring::npos &&
           !HasControl(name);
}

std::wstring AutostartFolder()
{
    std::wstring base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
        base = Utf8ToWide(x);
    } else if (const char* h = std::getenv("HOME"); h && *h == '/') {
        base = Utf8ToWide(h) + L"/.config";
    } else {
        return std::wstring();
    }
    AppendSlash(base);
    return base + L"autostart/";
}

// A value of a .desktop key: backslash is written "\\" (the file's own escape).
std::string DesktopValue(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

bool WriteDesktopFile(const std::wstring& path, const std::string& text, mode_t mode)
{
    if (!WriteWholeFile(path, text.data(), static_cast<std::uint32_t>(text.size()))) return false;
    return ::chmod(WideToUtf8(path).c_str(), mode) == 0;
}

} // namespace

std::string DesktopExecLine(const std::vector<std::wstring>& argv)
{
    // Each argument in double quotes with ", `, $ and \ escaped by a backslash, and "%"
    // doubled so that it is no field code; then the file's own escaping of "\".
    std::string line;
    for (const auto& arg : argv) {
        if (!line.empty()) line += ' ';
        line += '"';
        for (char c : WideToUtf8(arg)) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') line += '\\';
            if (c == '%') line += '%';
            line += c;
        }
        line += '"';
    }
    return DesktopValue(line);
}

bool IsAutostartRegistered(const std::wstring& name)
{
    if (!PlainName(name)) return false;
    const std::wstring folder = AutostartFolder();
    if (folder.empty()) return false;
    std::FILE* f = std::fopen(WideToUtf8(folder + name + L".desktop").c_str(), "re");
    if (!f) return false;
    bool found = false;
    char line[8192];
    while (std::fgets(line, sizeof line, f)) {
        std::string s = line;
        if (s.rfind("Exec=", 0) != 0) continue;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        found = s.size() - 5 <= 1024;
        break;
    }
    std::fclose(f);
    return found;
}

bool SetAutostart(bool enable, const std::wstring& name, const std::vector<std::wstring>& argv)
{
    if (!PlainName(name)) return false;
    const std::wstring folder = AutostartFolder();
    if (folder.empty() || CreateFolderRecursive(folder.c_str()) != 0) return false;
    const std::wstring path = folder + name + L".desktop";
    if (!enable) {
        ::unlink(WideToUtf8(path).c_str());
        return true;
    }
    if (argv.empty()) return false;
    for (const auto& a : argv)
        if (HasControl(a)) return false;
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + DesktopValue(WideToUtf8(name)) + "\n";
    text += "Exec=" + DesktopExecLine(argv) + "\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return WriteDesktopFile(path, text, 0644);
}

bool CreateShortcut(const std::wstring& shortcut, const std::wstring& target, const std::vector<std::wstring>& args,
                    const std::wstring& description, const std::wstring& iconPath, int)
{
    if (shortcut.empty() || target.empty() || HasControl(target) || HasControl(description) || HasControl(iconPath))
        return false;
    for (const auto& a : args)
        if (HasControl(a)) return false;
    std::wstring path = shortcut;
    auto endsWith = [&](const std::wstring& s) {
        return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
    };
    if (endsWith(L".lnk")) path.resize(path.size() - 4);
    if (!endsWith(L".desktop")) path += L".desktop";
    const std::wstring folder = ParentFolderOfPath(path);
    if (!folder.empty() && !IsDirectory(folder) && !CreatePathFolders(folder)) return false;

    std::wstring title = FileNameOf(path);
    title.resize(title.size() - 8); // without ".desktop"
    std::vector<std::wstring> argv = {target};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + DesktopValue(WideToUtf8(title)) + "\n";
    if (!description.empty()) text += "Comment=" + DesktopValue(WideToUtf8(description)) + "\n";
    text += "Exec=" + DesktopExecLine(argv) + "\n";
    if (!folder.empty()) text += "Path=" + DesktopValue(WideToUtf8(folder)) + "\n";
    if (!iconPath.empty()) text += "Icon=" + DesktopValue(WideToUtf8(iconPath)) + "\n";
    text += "Terminal=false\n";
    // Desktops start a launcher only when it is executable.
    return WriteDesktopFile(path, text, 0755);
}

// ---------------------------------------------------------------- folders

std::wstring ParentFolderOfPath(const std::wstring& path)
{
    if (path.empty() || path == L"/") return path;
    if (path.back() == L'/') return path.substr(0, path.size() - 1);
    const auto slash = path.find_last_of(L'/');
    if (slash == std::wstring::npos) return std::wstring();
    if (slash == 0) return L"/";
    return path.substr(0, slash);
}

bool CreatePathFolders(const std::wstring& path)
{
    return !path.empty() && CreateFolderRecursive(path.c_str()) == 0;
}

// ---------------------------------------------------------------- versions

FileVersion GetFileVersion(const std::wstring& path)
{
    FileVersion v;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return v;
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), handle, size, data.data())) return v;
    void* block = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(data.data(), L"\\", &block, &len) || !block || len < sizeof(VS_FIXEDFILEINFO)) return v;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
    v.major = HIWORD(info->dwFileVersionMS);
    v.minor = LOWORD(info->dwFileVersionMS);
    v.build = HIWORD(info->dwFileVersionLS);
    v.revision = LOWORD(info->dwFileVersionLS);
    return v;
}

FileVersion GetWindowsVersion()
{
    // The platform layer answers for the system's own library only.
    static const FileVersion version = GetFileVersion(L"ntdll.dll");
    return version;
}
