#pragma once
// The special folders (CSIDL values mapped to the XDG folders by platform/win32's Shell.h)
// and a component-by-component path builder.
#include <string>

// The folder with one trailing "/"; empty when the folder has no meaning here or
// cannot be read.
std::wstring SpecialFolderPath(int csidl);

class CSysSpecialFolder {
public:
    virtual ~CSysSpecialFolder() = default;

    static std::wstring GetAppDataDir();
    static std::wstring GetProgramFilesDir();
    static std::wstring GetCommonAppDataDir();
    static std::wstring GetCommonProgramsDir();
    static std::wstring GetProgramsDir();
    static std::wstring GetRecentDir();
    static std::wstring GetCommonDesktopDir();
    static std::wstring GetAllUsersDesktopDir() { return GetCommonDesktopDir(); }
    static std::wstring GetDesktopDir();
    static std::wstring GetDesktopDirectoryDir();
    static std::wstring GetFavoritesDir();
    static std::wstring GetFontsDir();
    static std::wstring GetMusicDir();
    static std::wstring GetPicturesDir();
    static std::wstring GetVideosDir();
    static std::wstring GetDocumentsDir();
    static std::wstring GetProfileDir();
    static std::wstring GetWindowsDir();
    static std::wstring GetStartupDir();
    // The downloads folder as the system gives it, without an added "/".
    static std::wstring GetDownloadsDir();
};

// Builds a path component by component, with "/" between components.
class CPathAppend {
public:
    virtual ~CPathAppend() = default;
    virtual void Nothing() {}

    // An empty component changes nothing; a path ending with "/" or a component starting
    // with one are joined as they are, otherwise "/" goes between them.
    CPathAppend& append(const std::wstring& component);
    std::wstring path() const { return m_path; }
    void clear() { m_path.clear(); }

private:
    std::wstring m_path;
};
