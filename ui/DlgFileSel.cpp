/*
 * Runs the native file and folder choosers and turns their outcome into the framework's end codes.
 * The setters gather filters and option bits, Show copies them into a FileDialogRequest, and the
 * results stay readable until the next Show clears them. Both Show methods go through RunChooser,
 * which keeps the chooser registered as a modal dialog for exactly as long as the call lasts.
 * Close can arrive while Show is still waiting: it marks the run cancelled and asks the chooser to
 * end, and Show then reports the cancellation.
 */
#include "DlgFileSel.h"

#include <cwctype>

#include "ModalDialogRegistry.h"
#include "win32/FileDialog.h"

// Keeps each pattern as written, followed by its lower-case and upper-case forms, and drops exact
// repeats. "*.mp3;;*.Wav" gives "*.mp3;*.MP3;*.Wav;*.wav;*.WAV": the empty piece is skipped and
// the lower-case form of the first pattern is already there.
std::wstring BothCasePatterns(const std::wstring& patterns)
{
    std::vector<std::wstring> out;
    auto add = [&out](const std::wstring& p) {
        for (const auto& have : out)
            if (have == p) return;
        out.push_back(p);
    };
    size_t start = 0;
    // start may equal the size, which yields one last empty piece; end + 1 then passes the size
    // and ends the loop.
    while (start <= patterns.size()) {
        size_t end = patterns.find(L';', start);
        if (end == std::wstring::npos) end = patterns.size();
        std::wstring one = patterns.substr(start, end - start);
        start = end + 1;
        if (one.empty()) continue;
        add(one);
        std::wstring lower = one, upper = one;
        for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
        for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
        add(lower);
        add(upper);
    }
    std::wstring joined;
    for (const auto& p : out) {
        if (!joined.empty()) joined += L';';
        joined += p;
    }
    return joined;
}

namespace {

// shown and cancelled refer to the caller's members, because Close reads the one and sets the
// other while RunFileDialog is still running.
int RunChooser(IDlgRecall* dlg, FileDialogRequest& req, std::vector<std::wstring>* chosen, bool& shown,
               const bool& cancelled)
{
    ModalDialogRegistry::Instance().Push(dlg);
    shown = true;
    const int r = RunFileDialog(req, chosen);
    shown = false;
    ModalDialogRegistry::Instance().Pop(dlg);
    // A recall outweighs the chooser's answer, even if a file was chosen.
    if (cancelled) return 0;
    return r;
}

}  // namespace

// ---- CDlgFileSel ----------------------------------------------------------------------------------
void CDlgFileSel::AddFilter(const std::wstring& name, const std::wstring& patterns)
{
    if (patterns.empty()) return;
    m_filters.emplace_back(name, BothCasePatterns(patterns));
}

void CDlgFileSel::SetDefaultFolder(const std::wstring& path)
{
    m_defaultFolder = path;
    m_hasDefaultFolder = true;
}

// 0 clears folder picking and 1 sets it; other values leave the option as it was.
void CDlgFileSel::SetPickFolders(int pick)
{
    if (pick == 0) m_options &= ~static_cast<unsigned>(FOS_PICKFOLDERS);
    else if (pick == 1) m_options |= FOS_PICKFOLDERS;
}

void CDlgFileSel::SetMultiSelect(bool multi)
{
    if (multi) m_options |= FOS_ALLOWMULTISELECT;
    else m_options &= ~static_cast<unsigned>(FOS_ALLOWMULTISELECT);
}

void CDlgFileSel::SetFileMustExist() { m_options |= FOS_FILEMUSTEXIST; }

int CDlgFileSel::Show(HWND parent)
{
    FileDialogRequest req;
    req.owner = parent;
    req.pickFolders = (m_options & FOS_PICKFOLDERS) != 0;
    req.multiSelect = (m_options & FOS_ALLOWMULTISELECT) != 0;
    req.mustExist = (m_options & FOS_FILEMUSTEXIST) != 0;
    // A folder that does not exist is left to the chooser's own choice.
    if (m_hasDefaultFolder && !m_defaultFolder.empty()) req.initialFolder = m_defaultFolder;
    req.filters = m_filters;
    // Close leaves this flag set, so it is reset here to let the same object be shown again.
    m_cancelled = false;
    m_results.clear();
    std::vector<std::wstring> chosen;
    const int r = RunChooser(this, req, &chosen, m_shown, m_cancelled);
    if (m_cancelled || r != 1) return kFileDlgCancelled;
    // Folder answers lose a trailing separator; the root "/" stays as it is.
    for (auto& p : chosen) {
        if (req.pickFolders)
            while (p.size() > 1 && p.back() == L'/') p.pop_back();
        m_results.push_back(p);
    }
    return m_results.empty() ? kFileDlgNothing : kFileDlgChosen;
}

INT_PTR CDlgFileSel::Close()
{
    // CancelFileDialog takes no argument to say which chooser is meant, so it is called only while
    // this object's own chooser is open.
    if (m_shown) {
        m_cancelled = true;
        CancelFileDialog();
    }
    return kDlgEndRecalled;
}

// ---- CDlgFileSave ---------------------------------------------------------------------------------
void CDlgFileSave::AddFilter(const std::wstring& name, const std::wstring& patterns)
{
    if (patterns.empty()) return;
    m_filters.emplace_back(name, BothCasePatterns(patterns));
}

int CDlgFileSave::Show(HWND parent)
{
    FileDialogRequest req;
    req.owner = parent;
    req.save = true;
    req.mustExist = (m_options & FOS_FILEMUSTEXIST) != 0;
    req.filters = m_filters;
    m_cancelled = false;
    m_result.clear();
    std::vector<std::wstring> chosen;
    const int r = RunChooser(this, req, &chosen, m_shown, m_cancelled);
    // Unlike CDlgFileSel, an empty list counts as cancelled here; only an empty first name gives
    // kFileDlgNothing.
    if (m_cancelled || r != 1 || chosen.empty()) return kFileDlgCancelled;
    m_result = chosen.front();
    return m_result.empty() ? kFileDlgNothing : kFileDlgChosen;
}

INT_PTR CDlgFileSave::Close()
{
    if (m_shown) {
        m_cancelled = true;
        CancelFileDialog();
    }
    return kDlgEndRecalled;
}
