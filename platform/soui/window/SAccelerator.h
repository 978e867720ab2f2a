#pragma once
// Keyboard accelerators and their text form. An accelerator is a virtual key with
// modifiers, packed as MAKELONG(vk, modifiers). Text: modifiers and a key joined by
// "+", any case, e.g. "ctrl+shift+s", "esc", "enter", "f5", "alt+left". Keys: letters,
// digits, f1..f12, esc/escape, enter/return, space, tab, back/backspace, del/delete,
// ins/insert, home, end, pgup/pageup, pgdn/pagedown, left, up, right, down. A text with
// an unknown part, two keys or no key translates to 0.
#include "core/SString.h"

namespace SOUI {

enum AccelModifier : WORD { kAccelAlt = 1, kAccelCtrl = 2, kAccelShift = 4 };

class SAccelerator {
public:
    explicit SAccelerator(DWORD accel = 0) : m_wVK(LOWORD(accel)), m_wModifier(HIWORD(accel)) {}
    SAccelerator(UINT vk, bool ctrl, bool alt, bool shift)
        : m_wVK(static_cast<WORD>(vk)),
          m_wModifier(static_cast<WORD>((ctrl ? kAccelCtrl : 0) | (alt ? kAccelAlt : 0) | (shift ? kAccelShift : 0))) {}
    WORD GetKey() const { return m_wVK; }
    WORD GetModifier() const { return m_wModifier; }
    DWORD GetAcc() const { return static_cast<DWORD>(MAKELONG(m_wVK, m_wModifier)); }
    SStringW FormatHotkey() const { return FormatAccelKey(GetAcc()); }
    bool operator==(const SAccelerator& o) const { return GetAcc() == o.GetAcc(); }
    bool operator<(const SAccelerator& o) const { return GetAcc() < o.GetAcc(); }

    static DWORD TranslateAccelKey(LPCWSTR text);
    static SStringW FormatAccelKey(DWORD accel);
    // The name of a key in accelerator texts; empty for a key that has none.
    static SStringW GetKeyName(WORD vk);

private:
    WORD m_wVK;
    WORD m_wModifier;
};

struct IAcceleratorTarget {
    // true when the target took the key.
    virtual bool OnAcceleratorPressed(const SAccelerator& accel) = 0;
protected:
    ~IAcceleratorTarget() = default;
};

struct IAcceleratorMgr {
    virtual void RegisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target) = 0;
    virtual void UnregisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target) = 0;
    virtual void UnregisterAccelerators(IAcceleratorTarget* target) = 0;
protected:
    ~IAcceleratorMgr() = default;
};

}  // namespace SOUI
