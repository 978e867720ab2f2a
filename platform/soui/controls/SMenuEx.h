#pragma once
// SMenuEx: a popup menu drawn by the toolkit, built from a menu XML ("SMENUEX:menu"):
//     <menu itemHeight="28" width="160"><item id="101" text="Open"/><sep/>
//           <item id="102" disable="1">Closed</item></menu>
// TrackPopupMenu shows it at a point (kept on the screen), runs a nested loop until an
// item is picked, Escape is pressed or the user clicks outside, and then posts the
// picked id to the owner as WM_COMMAND (or answers it with TPM_RETURNCMD).
#include <vector>

#include <pugixml.hpp>

#include "core/SString.h"
#include "win32/Types.h"

#ifndef TPM_RETURNCMD
#define TPM_LEFTALIGN 0x0000
#define TPM_RIGHTALIGN 0x0008
#define TPM_TOPALIGN 0x0000
#define TPM_BOTTOMALIGN 0x0020
#define TPM_NONOTIFY 0x0080
#define TPM_RETURNCMD 0x0100
#endif

namespace SOUI {

class SMenuExRoot;

class SMenuEx {
public:
    SMenuEx();
    ~SMenuEx();
    SMenuEx(const SMenuEx&) = delete;
    SMenuEx& operator=(const SMenuEx&) = delete;

    // From a resource ("SMENUEX:menu") or from a <menu> element.
    BOOL LoadMenu(const SStringW& resId);
    BOOL LoadMenu(pugi::xml_node menuNode);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // The id picked (0 for none, and always 0 without TPM_RETURNCMD). scale: percent.
    UINT TrackPopupMenu(UINT flags, int x, int y, HWND hOwner, int scale = 100);
    // Ends a running menu from outside (its loop returns 0).
    void EndMenu(UINT id = 0);
    // The running menu's popup window, null when none.
    HWND GetPopupHwnd() const;

    struct Item {
        UINT id = 0;
        SStringW text;
        bool separator = false;
        bool disabled = false;
        bool checked = false;
    };
    const std::vector<Item>& Items() const { return m_items; }

private:
    friend class SMenuExRoot;
    std::vector<Item> m_items;
    pugi::xml_document m_style;  // the <menu> element's own attributes
    SMenuExRoot* m_popup = nullptr;
    volatile bool m_bExit = false;
    UINT m_result = 0;
};

}  // namespace SOUI
