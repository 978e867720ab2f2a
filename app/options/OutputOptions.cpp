/*
 * Derives a job's output folder, audio codec preset and time stamp from the user's settings. A new
 * record starts with a custom folder taken from the system's special folders. The output folder is
 * worked out again on each request and created on the way, and showing it to the user goes through
 * the same method, so it is created before the file manager gets it.
 */
#include "options/OutputOptions.h"

#include <ctime>
#include <mutex>

#include "AppFolders.h"
#include "FileOps.h"
#include "PathUtil.h"
#include "SpecialFolder.h"
#include "TextUtil.h"
#include "formats/FormatTable.h"
#include "win32/Shell.h"
#include "win32/Window.h"

const wchar_t* const ProductFolderName = L"Orvelle音频人声分离软件";

TagFields::TagFields() = default;
EffectSettings::EffectSettings() = default;

std::wstring DefaultCustomFolder()
{
    std::wstring base = SpecialFolderPath(CSIDL_DESKTOP);
    // Many systems have no desktop folder (a server, a minimal desktop): the home folder
    // takes its place rather than a folder that nobody looks into.
    if (base.empty() || !IsDirectory(base)) base = SpecialFolderPath(CSIDL_PROFILE);
    if (base.empty()) return std::wstring();
    // The name is appended directly, so base has to end with a separator already.
    return base + ProductFolderName + L"/";
}

OutputOptions::OutputOptions() : customFolder(DefaultCustomFolder()) {}

std::wstring OutputOptions::GetOutputFolder(const std::wstring& sourcePath) const
{
    // One lock serves all records, so parallel jobs take turns at creating what may be the same
    // folder tree.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    std::wstring folder;
    if (!keepSourceFolder)
        folder = customFolder;
    else if (!sourcePath.empty())
        folder = GetPathFolder(sourcePath) + ProductFolderName + L"/";
    CreateDirectoryTree(folder);
    return folder;
}

void OutputOptions::OpenOutputFolder(const std::wstring& sourcePath, HWND owner) const
{
    std::wstring folder = GetOutputFolder(sourcePath);
    if (folder.empty()) return;
    ShellExecuteW(owner, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

AudioCodecPreset OutputOptions::GetCodecPreset() const
{
    FormatInfo format = FindFormatById(formatId);
    if (formatId >= FirstVideoFormatId) return FindAudioCodecPreset(audioCodec);
    if (format.codecPresets.empty()) return AutomaticCodecPreset;
    return format.codecPresets.front();
}

std::string GetTimeStampText()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0: 124 and 2 give "202403".
    return FormatText("%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec);
}
