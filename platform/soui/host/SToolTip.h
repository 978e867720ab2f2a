#pragma once
// The host's tooltip slot. The host asks the window under the pointer for its tip
// (SWindow::OnUpdateToolTip) and hands it to its IToolTip, which is also a message
// filter on the loop (it sees mouse messages to hide itself). The application's
// IToolTipFactory makes and destroys the host's tooltip; replace the factory, or the
// host's m_pTipCtrl after WM_CREATE, to use another.
#include "core/SGeometry.h"
#include "core/SMsgLoop.h"
#include "core/SString.h"

namespace SOUI {

struct TIPID {
    DWORD dwHi;  // the window's handle
    DWORD dwLow; // its cookie
    bool operator==(const TIPID& o) const { return dwHi == o.dwHi && dwLow == o.dwLow; }
};

struct IToolTip : IMessageFilter {
    virtual ~IToolTip() = default;
    // Shows text for the target rectangle (host client coordinates) after the delay;
    // the same id with the same text changes nothing.
    virtual void UpdateTip(const TIPID& id, CRect rc, LPCWSTR text, int scale) = 0;
    virtual void ClearTip() = 0;
    // Mouse messages of the host, so the tip hides on a click or when the pointer leaves.
    virtual void RelayEvent(const MSG* pMsg) = 0;
    virtual void SetDelayTime(DWORD type, UINT ms) {}
};

struct IToolTipFactory {
    virtual ~IToolTipFactory() = default;
    virtual IToolTip* CreateToolTip(HWND hOwner) = 0;
    virtual void DestroyToolTip(IToolTip* tip) = 0;
};

// The toolkit's own: a small top-most popup that draws the text.
IToolTipFactory* DefaultToolTipFactory();

}  // namespace SOUI
