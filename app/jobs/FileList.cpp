// The listed source files.
#include "jobs/FileList.h"

#include "formats/FormatTable.h"

// Modes 1 and 2 share one list and modes 3 and 4 another; any other mode gets a separate list
// under key 0.
int32_t CFileList::KindOfMode(int mode)
{
    if (IsAudioMode(mode)) return AudioKind;
    if (IsVideoMode(mode)) return VideoKind;
    return 0;
}

// The map creates an empty list on a kind's first use, which is why even the reading methods are
// not const.
FileItemList& CFileList::CurrentFiles() { return m_files[KindOfMode(m_mode)]; }
std::map<std::wstring, bool>& CFileList::CurrentPaths() { return m_paths[KindOfMode(m_mode)]; }

void CFileList::Changed()
{
    if (m_changed) m_changed();
}

std::vector<std::shared_ptr<CFileInfo>> CFileList::CurrentItems()
{
    FileItemList& files = CurrentFiles();
    std::vector<std::shared_ptr<CFileInfo>> items;
    items.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) items.push_back(files[i]);
    return items;
}

int CFileList::Count() { return static_cast<int>(CurrentFiles().size()); }

std::shared_ptr<CFileInfo> CFileList::ItemAt(int row)
{
    FileItemList& files = CurrentFiles();
    // The negative test must come before the cast, which would turn -1 into a huge index.
    if (row < 0 || static_cast<std::size_t>(row) >= files.size()) return {};
    return files[static_cast<std::size_t>(row)];
}

std::shared_ptr<CFileInfo> CFileList::GetCurrentItem() { return ItemAt(m_currentRow); }

void CFileList::AddFile(const std::shared_ptr<CFileInfo>& item) { AddFiles({item}); }

void CFileList::AddFiles(const std::vector<std::shared_ptr<CFileInfo>>& items)
{
    bool added = false;
    for (const auto& item : items) {
        // Null items are skipped, and a call that adds nothing sends no notice.
        if (!item) continue;
        CurrentFiles().Add(item->Key(), item);
        CurrentPaths()[item->path] = true;
        added = true;
    }
    if (added) Changed();
}

void CFileList::RemoveAt(int row)
{
    // The local pointer keeps the item alive, so its path can still be read after the list has
    // dropped it.
    auto item = ItemAt(row);
    if (!item) return;
    CurrentFiles().Erase(item->Key());
    CurrentPaths().erase(item->path);
    Changed();
}

void CFileList::RemoveByKey(uint64_t key)
{
    const int64_t row = CurrentFiles().IndexOf(key);
    // Going through RemoveAt keeps the path index and the change notice in step.
    if (row >= 0) RemoveAt(static_cast<int>(row));
}

// Empties the current kind only, and sends a notice even if it was already empty.
void CFileList::Clear()
{
    CurrentFiles().Clear();
    CurrentPaths().clear();
    Changed();
}

bool CFileList::ContainsPath(const std::wstring& path) { return CurrentPaths().count(path) != 0; }

std::map<std::wstring, int> CFileList::ExtensionCounts()
{
    std::map<std::wstring, int> counts;
    for (const auto& item : CurrentItems()) {
        const std::size_t slash = item->path.rfind(L'/');
        const std::size_t dot = item->path.rfind(L'.');
        // A dot before the last slash belongs to a folder: "/a.b/readme" counts under "",
        // "/a/x.MP3" under "mp3".
        std::wstring ext = dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)
                               ? L""
                               : item->path.substr(dot + 1);
        LowerCaseText(ext);
        ++counts[ext];
    }
    return counts;
}
