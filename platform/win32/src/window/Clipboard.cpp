// Clipboard text over the back end's clipboard.
#include <cstring>
#include <mutex>
#include <string>
#include "window/Internal.h"
#include "win32/Unicode.h"
#include "win32/Clipboard.h"

using namespace bv::win32;

namespace {
// Offers the Windows clipboard calls over the back end's text clipboard. A thread must open the
// clipboard before it can empty, read or set it; g_open and g_openThread record which one has it,
// within this process only. Both text formats travel as wide text, with UTF-8 as the narrow form.
std::recursive_mutex g_clipMutex;
bool g_open = false;
DWORD g_openThread = 0;
HGLOBAL g_lastData = nullptr;  // what GetClipboardData handed out; freed at CloseClipboard

bool OwnedByCaller() { return g_open && g_openThread == GetCurrentThreadId(); }
}  // namespace

BOOL OpenClipboard(HWND)
{
    std::lock_guard<std::recursive_mutex> g(g_clipMutex);
    // The same thread may open it again, but opens are not counted: one close ends them all.
    if (g_open && g_openThread != GetCurrentThreadId()) return FALSE;
    g_open = true;
    g_openThread = GetCurrentThreadId();
    return TRUE;
}

BOOL CloseClipboard()
{
    std::lock_guard<std::recursive_mutex> g(g_clipMutex);
    if (!OwnedByCaller()) return FALSE;
    g_open = false;
    // A handle from GetClipboardData is therefore valid only until the close or the next
    // successful read.
    if (g_lastData) GlobalFree(g_lastData);
    g_lastData = nullptr;
    return TRUE;
}

BOOL EmptyClipboard()
{
    std::lock_guard<std::recursive_mutex> g(g_clipMutex);
    if (!OwnedByCaller()) return FALSE;
    return GetBackend().SetClipboardText(L"") ? TRUE : FALSE;
}

HANDLE GetClipboardData(UINT format)
{
    std::lock_guard<std::recursive_mutex> g(g_clipMutex);
    if (!OwnedByCaller() || (format != CF_UNICODETEXT && format != CF_TEXT)) return nullptr;
    std::wstring text;
    if (!GetBackend().GetClipboardText(&text)) return nullptr;
    // Freed only once new text has arrived, so a failed read leaves the earlier handle usable.
    if (g_lastData) GlobalFree(g_lastData);
    if (format == CF_UNICODETEXT) {
        g_lastData = GlobalAlloc(GHND, (text.size() + 1) * sizeof(wchar_t));
        if (g_lastData) std::wmemcpy(static_cast<wchar_t*>(g_lastData), text.c_str(), text.size() + 1);
    } else {
        std::string u = Utf8Encode(text.data(), text.size());
        g_lastData = GlobalAlloc(GHND, u.size() + 1);
        if (g_lastData) std::memcpy(g_lastData, u.c_str(), u.size() + 1);
    }
    return g_lastData;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    std::lock_guard<std::recursive_mutex> g(g_clipMutex);
    if (!OwnedByCaller() || !data || (format != CF_UNICODETEXT && format != CF_TEXT)) return nullptr;
    // The block's size bounds the scan, so text without a terminator ends with the block.
    size_t size = GlobalSize(data);
    std::wstring text;
    if (format == CF_UNICODETEXT) {
        auto* p = static_cast<const wchar_t*>(data);
        size_t n = 0;
        while (n * sizeof(wchar_t) < size && p[n]) ++n;
        text.assign(p, n);
    } else {
        std::string s(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size));
        text = Utf8Decode(s.data(), s.size());
    }
    // On failure the block is not freed and still belongs to the caller.
    if (!GetBackend().SetClipboardText(text)) return nullptr;
    GlobalFree(data);  // the clipboard owns it now, and keeps its own copy of the text
    // Only a sign of success: the block is gone, so the caller must neither read nor free it.
    return data;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    // Needs no open clipboard, unlike reading.
    if (format != CF_UNICODETEXT && format != CF_TEXT) return FALSE;
    return GetBackend().HasClipboardText() ? TRUE : FALSE;
}
