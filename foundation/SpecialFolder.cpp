// Special folders and the path builder.
#include "SpecialFolder.h"

#include "PathUtil.h"
#include "win32/Shell.h"

std::wstring SpecialFolderPath(int csidl)
{
    wchar_t buffer[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) return std::wstring();
    std::wstring path = buffer;
    AppendSlash(path);
    ToBackslashes(path);
    return path;
}

std::wstring CSysSpecialFolder::GetAppDataDir() { return SpecialFolderPath(CSIDL_APPDATA); }
std::wstring CSysSpecialFolder::GetProgramFilesDir() { return SpecialFolderPath(CSIDL_PROGRAM_FILES); }
std::wstring CSysSpecialFolder::GetCommonAppDataDir() { return SpecialFolderPath(CSIDL_COMMON_APPDATA); }
std::wstring CSysSpecialFolder::GetCommonProgramsDir() { return SpecialFolderPath(CSIDL_COMMON_PROGRAMS); }
std::wstring CSysSpecialFolder::GetProgramsDir() { return SpecialFolderPath(CSIDL_PROGRAMS); }
std::wstring CSysSpecialFolder::GetRecentDir() { return SpecialFolderPath(CSIDL_RECENT); }
std::wstring CSysSpecialFolder::GetCommonDesktopDir() { return SpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY); }
std::wstring CSysSpecialFolder::GetDesktopDir() { return SpecialFolderPath(CSIDL_DESKTOP); }
std::wstring CSysSpecialFolder::GetDesktopDirectoryDir() { return SpecialFolderPath(CSIDL_DESKTOPDIRECTORY); }
std::wstring CSysSpecialFolder::GetFavoritesDir() { return SpecialFolderPath(CSIDL_FAVORITES); }
std::wstring CSysSpecialFolder::GetFontsDir() { return SpecialFolderPath(CSIDL_FONTS); }
std::wstring CSysSpecialFolder::GetMusicDir() { return SpecialFolderPath(CSIDL_MYMUSIC); }
std::wstring CSysSpecialFolder::GetPicturesDir() { return SpecialFolderPath(CSIDL_MYPICTURES); }
std::wstring CSysSpecialFolder::GetVideosDir() { return SpecialFolderPath(CSIDL_MYVIDEO); }
std::wstring CSysSpecialFolder::GetDocumentsDir() { return SpecialFolderPath(CSIDL_PERSONAL); }
std::wstring CSysSpecialFolder::GetProfileDir() { return SpecialFolderPath(CSIDL_PROFILE); }
std::wstring CSysSpecialFolder::GetWindowsDir() { return SpecialFolderPath(CSIDL_WINDOWS); }
std::wstring CSysSpecialFolder::GetStartupDir() { return SpecialFolderPath(CSIDL_STARTUP); }

std::wstring CSysSpecialFolder::GetDownloadsDir()
{
    wchar_t* path = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &path) != S_OK || !path) return std::wstring();
    std::wstring out = path;
    CoTaskMemFree(path);
    return out;
}

CPathAppend& CPathAppend::append(const std::wstring& component)
{
    if (component.empty()) return *this;
    std::wstring part = component;
    ToBackslashes(part);
    if (m_path.empty()) m_path = part;
    else if (m_path.back() == L'/' || part.front() == L'/') m_path += part;
    else m_path += L"/" + part;
    return *this;
}
