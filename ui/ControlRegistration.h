#pragma once
// Registration of the system's own controls with the toolkit's object factories, right
// after the application object exists and before any resource is installed. The table
// lists every own tag in registration order; a row whose class has not been built into
// this program yet has no registrar and is reported as pending. The web-view runtime is
// initialised between rows 4 and 5, so that a web view can come from a layout.
//
// To add a control, give its row a registrar: { L"edit2", 1, &RegisterOwn<SCtrlEditEx> }.
#include <string>
#include <vector>

#include "core/SApplication.h"

struct OwnControlRow {
    const wchar_t* tag;
    int kind;                                    // 1 window, 2 skin
    bool (*registrar)(SOUI::SApplication& app);  // null: not part of this program yet
};

// Registers T with the application (a tag that exists keeps its first class).
template <class T>
bool RegisterOwn(SOUI::SApplication& app)
{
    return app.GetFactoryMgr().TplRegisterFactory<T>(false);
}

// The rows, in registration order.
const std::vector<OwnControlRow>& OwnControlRows();

struct RegistrationReport {
    std::vector<std::wstring> registered;  // tags registered now
    std::vector<std::wstring> pending;     // rows without a class yet, or whose tag was taken
    std::wstring webViewRuntime;           // "ready" or "no runtime"
};

// Registers every row; the report says what happened to each.
RegistrationReport RegisterOwnControls(SOUI::SApplication& app);
