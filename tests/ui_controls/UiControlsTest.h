#pragma once
// The set-up of the own controls' tests: a headless toolkit application with the
// program's own controls registered, and messages sent straight to a window.
#include "ControlRegistration.h"
#include "soui/SouiTestEnv.h"

namespace uictl {

class UiControlsTest : public souitest::SouiTest {
protected:
    void SetUp() override
    {
        SouiTest::SetUp();
        const RegistrationReport report = RegisterOwnControls(*app);
        for (const wchar_t* tag : {L"mclistviewex", L"header2", L"imgex", L"edit2", L"comboboxEx", L"listboxEx",
                                   L"comboboxExSwadSb"})
            ASSERT_NE(std::find(report.registered.begin(), report.registered.end(), tag), report.registered.end());
    }
    // A mouse message straight to a window, at a point of the host's client area.
    static LRESULT SendMouse(SOUI::SWindow* w, UINT msg, WPARAM keys, SOUI::CPoint pt)
    {
        return w->SendSwndMessage(msg, keys, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
    }
};

}  // namespace uictl
