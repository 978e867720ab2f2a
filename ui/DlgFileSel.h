#pragma once
// The file and folder choosers over the native chooser (GTK's, portal-aware). While one
// is open it is the top entry of ModalDialogRegistry, so the owner windows stay
// disabled and a registry pop can close it.
//     CDlgFileSel dlg;                       // files, several at once
//     dlg.AddFilter(L"音频文件", L"*.mp3;*.wav");
//     if (dlg.Show(ModalDialogRegistry::Instance().TopModalOwner()) == 101) use(dlg.GetResults());
// Show answers 100 (cancelled), 101 (chosen) or 102 (closed with nothing chosen); a
// chooser that cannot be shown at all answers 100 as well.
#include <string>
#include <utility>
#include <vector>

#include "DlgRecall.h"

// The dialog option flags and name forms that the callers set.
enum : unsigned {
    FOS_OVERWRITEPROMPT = 0x2,
    FOS_NOCHANGEDIR = 0x8,
    FOS_PICKFOLDERS = 0x20,
    FOS_FORCEFILESYSTEM = 0x40,
    FOS_ALLOWMULTISELECT = 0x200,
    FOS_PATHMUSTEXIST = 0x800,
    FOS_FILEMUSTEXIST = 0x1000,
};
enum : unsigned { SIGDN_FILESYSPATH = 0x80058000u };

inline constexpr int kFileDlgCancelled = 100;
inline constexpr int kFileDlgChosen = 101;
inline constexpr int kFileDlgNothing = 102;

// Filters keep every pattern in both cases ("*.mp3" also gives "*.MP3"), so that
// choosers that compare case-sensitively still list upper-case names.
std::wstring BothCasePatterns(const std::wstring& patterns);

class CDlgFileSel : public IDlgRecall {
public:
    CDlgFileSel() = default;

    // Adds a filter unless the pattern list is empty.
    void AddFilter(const std::wstring& name, const std::wstring& patterns);
    void SetDefaultFolder(const std::wstring& path);
    void SetPickFolders(int pick);
    void SetMultiSelect(bool multi);
    void SetFileMustExist();
    void SetFileSysPath() { m_nameForm = SIGDN_FILESYSPATH; }
    int Show(HWND parent);

    const std::vector<std::wstring>& GetResults() const { return m_results; }
    const std::vector<std::pair<std::wstring, std::wstring>>& GetFilters() const { return m_filters; }

    INT_PTR Close() override;
    HWND GetHwnd() override { return nullptr; }

    unsigned m_options = FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;

private:
    std::vector<std::wstring> m_results;
    std::vector<std::pair<std::wstring, std::wstring>> m_filters;
    std::wstring m_defaultFolder;
    unsigned m_nameForm = SIGDN_FILESYSPATH;
    bool m_shown = false;
    bool m_cancelled = false;
    bool m_hasDefaultFolder = false;
};

class CDlgFileSave : public IDlgRecall {
public:
    CDlgFileSave() = default;
    void AddFilter(const std::wstring& name, const std::wstring& patterns);
    void SetFileMustExist() { m_options |= FOS_FILEMUSTEXIST; }
    int Show(HWND parent);
    const std::wstring& GetResult() const { return m_result; }

    INT_PTR Close() override;
    HWND GetHwnd() override { return nullptr; }

    unsigned m_options = FOS_FILEMUSTEXIST;

private:
    std::wstring m_result;
    std::vector<std::pair<std::wstring, std::wstring>> m_filters;
    bool m_shown = false;
    bool m_cancelled = false;
};
