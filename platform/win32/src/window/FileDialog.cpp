// The file chooser entry points and the filter rule.
#include <cwctype>
#include "window/Internal.h"
#include "win32/FileDialog.h"

using namespace bv::win32;

namespace {

// '*' and '?' wildcards, compared without regard to case.
bool Wildcard(const wchar_t* p, const wchar_t* s)
{
    // star is the last '*' seen and mark the place in s where its match ends. On a mismatch that
    // '*' takes one more character and the rest is tried again: with "*.txt" and "a.b.txt" the
    // first dot fails at 'b', the second succeeds.
    const wchar_t* star = nullptr;
    const wchar_t* mark = nullptr;
    while (*s) {
        if (*p == L'*') { star = p++; mark = s; continue; }
        if (*p && (*p == L'?' || std::towlower(*p) == std::towlower(*s))) { ++p; ++s; continue; }
        if (star) { p = star + 1; s = ++mark; continue; }
        return false;
    }
    while (*p == L'*') ++p;
    return *p == 0;
}

}  // namespace

namespace bv::win32 {

std::vector<std::wstring> SplitFilterPatterns(const std::wstring& patterns)
{
    std::vector<std::wstring> out;
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(L';', start);
        if (end == std::wstring::npos) end = patterns.size();
        std::wstring one = patterns.substr(start, end - start);
        while (!one.empty() && one.front() == L' ') one.erase(one.begin());
        while (!one.empty() && one.back() == L' ') one.pop_back();
        if (!one.empty()) out.push_back(std::move(one));
        start = end + 1;
    }
    return out;
}

}  // namespace bv::win32

// "*.*" is taken apart because Wildcard would refuse a name without a dot. An empty pattern list
// matches nothing.
bool FileDialogFilterMatches(const std::wstring& patterns, const std::wstring& fileName)
{
    for (const auto& one : SplitFilterPatterns(patterns))
        if (one == L"*.*" || Wildcard(one.c_str(), fileName.c_str())) return true;
    return false;
}

// Returns 1 with at least one path, else the backend's other result, or 0 when it reported success
// without a path. The results are filled only for 1.
int RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>* results)
{
    if (results) results->clear();
    std::vector<std::wstring> chosen;
    // The owner takes no input while the chooser is up, as with a modal dialog.
    bool disabled = request.owner && IsWindow(request.owner) && !EnableWindow(request.owner, FALSE);
    int r = GetBackend().RunFileDialog(request, &chosen);
    // EnableWindow tells whether the owner was disabled before, so an owner that already was stays
    // so.
    if (disabled) EnableWindow(request.owner, TRUE);
    if (r == 1) {
        for (auto& p : chosen)
            while (p.size() > 1 && p.back() == L'/') p.pop_back();
        if (!request.multiSelect && chosen.size() > 1) chosen.resize(1);
        if (chosen.empty()) r = 0;
    }
    if (results && r == 1) *results = std::move(chosen);
    return r;
}

void CancelFileDialog() { GetBackend().CancelFileDialog(); }
