/*
 * Translates accelerator texts to packed values and back. Parsing splits the text at "+", gathers
 * modifier bits and looks up a single key; formatting names the key and puts the modifiers before
 * it. Both use the same key table, and parsing ignores case, so a formatted text parses back to
 * the same value.
 */
#include "window/SAccelerator.h"

#include "core/SAttr.h"
#include "win32/Input.h"

namespace SOUI {

namespace {

struct KeyName {
    const wchar_t* name;
    WORD vk;
};
// The first name of a key is the one FormatAccelKey writes.
const KeyName kKeys[] = {
    {L"esc", VK_ESCAPE},    {L"escape", VK_ESCAPE}, {L"enter", VK_RETURN},  {L"return", VK_RETURN},
    {L"space", VK_SPACE},   {L"tab", VK_TAB},       {L"back", VK_BACK},     {L"backspace", VK_BACK},
    {L"del", VK_DELETE},    {L"delete", VK_DELETE}, {L"ins", VK_INSERT},    {L"insert", VK_INSERT},
    {L"home", VK_HOME},     {L"end", VK_END},       {L"pgup", VK_PRIOR},    {L"pageup", VK_PRIOR},
    {L"pgdn", VK_NEXT},     {L"pagedown", VK_NEXT}, {L"left", VK_LEFT},     {L"up", VK_UP},
    {L"right", VK_RIGHT},   {L"down", VK_DOWN},
};

// Virtual key of one part, or 0 when unknown. Letters and digits have their upper-case character
// code as key. The part must not be empty; TranslateAccelKey sees to that.
WORD KeyOf(const SStringW& part)
{
    if (part.GetLength() == 1) {
        wchar_t c = part[0];
        if (c >= L'a' && c <= L'z') return static_cast<WORD>(c - L'a' + L'A');
        if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return static_cast<WORD>(c);
        return 0;
    }
    if ((part[0] == L'f' || part[0] == L'F') && part.GetLength() <= 3) {
        int n = 0;
        // "f12" gives VK_F1 + 11. The test for a leading zero turns down "f05".
        if (AttrParse::Int(part.Mid(1), n) && n >= 1 && n <= 12 && part[1] != L'0') return static_cast<WORD>(VK_F1 + n - 1);
    }
    for (const auto& k : kKeys)
        if (part.CompareNoCase(k.name) == 0) return k.vk;
    return 0;
}

}  // namespace

DWORD SAccelerator::TranslateAccelKey(LPCWSTR text)
{
    if (!text) return 0;
    SStringW parts[5];
    int n = AttrParse::Split(SStringW(text), L'+', parts, 4);
    // Three modifiers and a key make the longest valid text.
    if (n < 1 || n > 4) return 0;
    WORD mods = 0, key = 0;
    for (int i = 0; i < n; ++i) {
        const SStringW& p = parts[i];
        if (p.IsEmpty()) return 0;
        WORD m = 0;
        if (p.CompareNoCase(L"ctrl") == 0) m = kAccelCtrl;
        else if (p.CompareNoCase(L"alt") == 0) m = kAccelAlt;
        else if (p.CompareNoCase(L"shift") == 0) m = kAccelShift;
        if (m) {
            if (mods & m) return 0;  // the same modifier twice
            mods |= m;
            continue;
        }
        if (key) return 0;  // two keys
        key = KeyOf(p);
        if (!key) return 0;
    }
    // Modifiers alone are no accelerator.
    if (!key) return 0;
    // The key goes in the low word: "ctrl+s" gives 0x00020053.
    return static_cast<DWORD>(MAKELONG(key, mods));
}

SStringW SAccelerator::GetKeyName(WORD vk)
{
    if ((vk >= L'A' && vk <= L'Z') || (vk >= L'0' && vk <= L'9')) return SStringW(1, static_cast<wchar_t>(vk));
    if (vk >= VK_F1 && vk < VK_F1 + 12) return SStringW::Format(L"F%d", vk - VK_F1 + 1);
    for (const auto& k : kKeys)
        if (k.vk == vk) {
            SStringW s(k.name);
            // Raises the first letter, "esc" to "Esc"; this relies on each table name starting
            // with a lower-case letter.
            s[0] = static_cast<wchar_t>(s[0] - L'a' + L'A');
            return s;
        }
    return SStringW();
}

// Modifiers come out in a fixed order, so "shift+ctrl+s" is written "Ctrl+Shift+S". A key without
// a name, such as 0, gives an empty string.
SStringW SAccelerator::FormatAccelKey(DWORD accel)
{
    const WORD vk = LOWORD(accel), mods = HIWORD(accel);
    SStringW key = GetKeyName(vk);
    if (key.IsEmpty()) return SStringW();
    SStringW s;
    if (mods & kAccelCtrl) s += L"Ctrl+";
    if (mods & kAccelAlt) s += L"Alt+";
    if (mods & kAccelShift) s += L"Shift+";
    return s + key;
}

}  // namespace SOUI
