#pragma once
// The files of a drop as a window's drop target receives them: an HDROP in the data
// object, read the way the program's own drop targets read it.
#include <string>
#include <vector>

#include "win32/Drop.h"

namespace bvtest {

// The dropped paths, in order; false when the data holds no HDROP.
inline bool DroppedFiles(IDataObject* data, std::vector<std::wstring>& paths)
{
    FORMATETC fe{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM sm{};
    if (!data || data->GetData(&fe, &sm) != S_OK) return false;
    auto drop = static_cast<HDROP>(GlobalLock(sm.hGlobal));
    const UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
        paths.push_back(std::move(path));
    }
    GlobalUnlock(sm.hGlobal);
    ReleaseStgMedium(&sm);
    return true;
}

}  // namespace bvtest
