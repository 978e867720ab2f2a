// The update check's version comparison and the start of the updater.
#include "UpdateCheck.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cwchar>

#include "AppFolders.h"
#include "CmdLineParse.h"
#include "TextUtil.h"

extern char** environ;

namespace {

// The parts of a version text; false when a part is not a decimal number.
bool VersionParts(const std::wstring& text, std::vector<unsigned long>& parts)
{
    if (text.empty()) return false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t dot = text.find(L'.', start);
        const std::wstring part = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        if (part.empty() || part.size() > 9) return false;
        for (wchar_t c : part)
            if (c < L'0' || c > L'9') return false;
        parts.push_back(std::wcstoul(part.c_str(), nullptr, 10));
        if (dot == std::wstring::npos) break;
        start = dot + 1;
    }
    return true;
}

}  // namespace

bool IsNewerVersion(const std::wstring& latest, const std::wstring& current)
{
    std::vector<unsigned long> a, b;
    if (!VersionParts(latest, a)) return false;
    if (!VersionParts(current, b)) return true;
    const std::size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    return a > b;
}

std::vector<std::wstring> BuildUpdaterArguments(const std::wstring& appFile, int pid, const std::wstring& urlBase,
                                                const std::wstring& versionInfo)
{
    CCmdLineParse line;
    line.setOption(L"/urlbasemain", urlBase);
    line.setOption(L"/verinfo", versionInfo);
    line.setOption(L"/appfile", appFile);
    line.setOption(L"/ppid", std::to_wstring(pid));
    std::vector<std::wstring> arguments;
    for (const auto& [key, value] : line.options()) {
        std::wstring bare = value;
        std::erase(bare, L'"');  // a quote inside a value could otherwise end it early
        arguments.push_back(key + L"=\"" + bare + L"\"");
    }
    return arguments;
}

std::wstring UpdaterPath()
{
    const std::wstring folder = GetModuleFolder();
    return folder.empty() ? std::wstring() : folder + L"/QvUp";
}

int StartUpdater(const std::wstring& path, const std::vector<std::wstring>& arguments)
{
    // Only a program named by its whole path: never one found through the current folder.
    if (path.empty() || path.front() != L'/') return ENOENT;
    std::vector<std::string> storage{WideToUtf8(path)};
    for (const auto& a : arguments) storage.push_back(WideToUtf8(a));
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    return posix_spawn(&child, storage[0].c_str(), nullptr, nullptr, argv.data(), environ);
}
