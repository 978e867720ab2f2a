/*
 * Macros that together write a _HandleEvent override. The entries between the opening and closing
 * macro become a chain of if statements tested in the order written. The first match raises the
 * event's handled count, calls its function and returns TRUE, so later entries do not see that
 * event.
 */
#pragma once
// Event maps of host windows: events that bubbled up from the controls reach the
// host's _HandleEvent, and the map picks them by sender ID or name.
//     EVENT_MAP_BEGIN()
//         EVENT_ID_COMMAND(IDOK, OnOK)                  // void OnOK()
//         EVENT_NAME_COMMAND(L"btn_close", OnClose)
//         EVENT_NAME_HANDLER(L"sldr", EVT_SLIDER_POS, OnSlider)   // void f(EventArgs*)
//     EVENT_MAP_END()                                    // or EVENT_MAP_END2(BaseClass)
#include "window/SEvents.h"

// Leaves the function body open for a closing macro to finish. The protected access also applies
// to members declared after the map, until another specifier. The void cast avoids an
// unused-variable warning when the map has no entries.
#define EVENT_MAP_BEGIN()                                  \
protected:                                                 \
    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override      \
    {                                                      \
        const int uCode = pEvt->GetID();                   \
        (void)uCode;

#define EVENT_MAP_END() \
    return FALSE;       \
    }
// Offers unmatched events to the base class's map, so entries of the derived class take
// precedence.
#define EVENT_MAP_END2(baseClass)             \
    return baseClass::_HandleEvent(pEvt);     \
    }
// Closes the function just as EVENT_MAP_END does, so no entry or second closing macro may follow.
#define EVENT_MAP_BREAK() EVENT_MAP_END()

#define EVENT_ID_COMMAND(id, func)                                  \
    if (uCode == SOUI::EVT_CMD && pEvt->idFrom == (id)) {           \
        pEvt->handled++;                                            \
        func();                                                     \
        return TRUE;                                                \
    }
#define EVENT_NAME_COMMAND(name, func)                                          \
    if (uCode == SOUI::EVT_CMD && pEvt->nameFrom == SOUI::SStringW(name)) {     \
        pEvt->handled++;                                                        \
        func();                                                                 \
        return TRUE;                                                            \
    }
// The count is raised before func runs, so the handler can read or change it through pEvt.
#define EVENT_ID_HANDLER(id, code, func)                     \
    if (uCode == (code) && pEvt->idFrom == (id)) {           \
        pEvt->handled++;                                     \
        func(pEvt);                                          \
        return TRUE;                                         \
    }
#define EVENT_NAME_HANDLER(name, code, func)                                  \
    if (uCode == (code) && pEvt->nameFrom == SOUI::SStringW(name)) {          \
        pEvt->handled++;                                                      \
        func(pEvt);                                                           \
        return TRUE;                                                          \
    }
// Tests no sender, so entries for particular controls with the same code must stand before it.
#define EVENT_HANDLER(code, func) \
    if (uCode == (code)) {        \
        pEvt->handled++;          \
        func(pEvt);               \
        return TRUE;              \
    }
