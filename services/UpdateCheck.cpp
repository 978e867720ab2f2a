// The update check's version comparison and the start of the updater.
#include "UpdateCheck.h"

#include <unistd.h>

#include <cerrno>

#include "AppFolders.h"
#include "CmdLineParse.h"
#include "TextUtil.h"
#include "win32/Spawn.h"

bool IsNewerVersion(const std::wstring& latest, const std::wstring& current)
{
    // Character by character, as the maker's versions are meant to be compared; an empty
    // latest version is below every other and equal to an empty one.
    return latest.compare(current) > 0;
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
    std::vector<std::string> argv{WideToUtf8(path)};
    for (const auto& a : arguments) argv.push_back(WideToUtf8(a));
    // The updater outlives this process, which ends once it has started.
    pid_t child = 0;
    return bv::process::Spawn(argv, {}, child);
}
