// UTF-8 <-> wide conversion for the platform layer (paths, names). Invalid input becomes
// U+FFFD; a wide character that is no Unicode scalar value becomes U+FFFD too.
#include <climits>
#include <cstring>
#include <cwchar>

#include "error/Win32Private.h"
#include "win32/String.h"

namespace win32 {

std::string ToUtf8(const wchar_t* text) { return text ? Utf8Encode(text, std::wcslen(text)) : std::string(); }

std::string ToUtf8(const std::wstring& text) { return Utf8Encode(text.data(), text.size()); }

std::wstring FromUtf8(const char* text) { return text ? Utf8Decode(text, std::strlen(text)) : std::wstring(); }

std::wstring FromUtf8(const std::string& text) { return Utf8Decode(text.data(), text.size()); }

bool NativePath(const wchar_t* path, std::string& out)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    out = ToUtf8(path);
    if (out.size() >= PATH_MAX) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

}  // namespace win32
