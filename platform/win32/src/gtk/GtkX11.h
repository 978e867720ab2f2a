#pragma once
// Other clients' top-level windows on the X server: lookup by WM_CLASS and title,
// and the few requests that may cross to them.
#include <vector>
#include "win32/Backend.h"

namespace bv::win32 {
std::vector<ForeignWindow> X11ForeignWindows();
LRESULT X11ForeignCall(const ForeignWindow& target, ForeignOp op, LONG_PTR arg, const std::vector<unsigned char>& bytes,
                       std::wstring* text, std::wstring* text2, UINT timeoutMs);
}
