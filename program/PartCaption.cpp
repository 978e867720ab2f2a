// The caption bar and the bottom bar.
#include "PartCaption.h"

#include <cwctype>

#include "AdvertiseView.h"
#include "Controller.h"
#include "DlgBase.h"
#include "ModalDialogRegistry.h"
#include "NameTables.h"
#include "ProductInfoProvider.h"
#include "SWkeWebkit.h"
#include "UpdateCheck.h"
#include "UpdateDialogs.h"
#include "controls/SMenuEx.h"
#include "window/SEvents.h"
#include "win32/Shell.h"
#include "win32/Windows.h"

using namespace SOUI;

namespace {
// The built-in pages, used when the product module names none (or names one that is
// not a web address).
const wchar_t* const kTutorialPage = L"https://www.orvelle.com/help/separator";
const wchar_t* const kCommunityPage = L"https://www.orvelle.com/feedback";
const wchar_t* const kProductPage = L"https://www.orvelle.com/separator";

bool IsWebAddress(const std::wstring& url)
{
    std::wstring head = url.substr(0, 8);
    for (auto& c : head) c = static_cast<wchar_t>(std::towlower(c));
    return head.rfind(L"http://", 0) == 0 || head.rfind(L"https://", 0) == 0;
}
}  // namespace

// Only url is tested; fallback is opened as given, so callers pass a complete page address there.
bool OpenWebPage(HWND owner, const std::wstring& url, const std::wstring& fallback)
{
    // The reference binds to one of the caller's two strings without copying, and both outlive the
    // call.
    const std::wstring& chosen = IsWebAddress(url) ? url : fallback;
    const auto result = reinterpret_cast<intptr_t>(
        ::ShellExecuteW(owner, L"open", chosen.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32 and an error with 32 or less, so its
    // result is compared as a number and not tested for null.
    return result > 32;
}

bool OpenProductPage(HWND owner)
{
    return OpenWebPage(owner, ProductInfoProvider::Instance().ProductPageUrl(), kProductPage);
}

// ---- SPartCaption ---------------------------------------------------------------------------------
SPartCaption::SPartCaption(SDlgBaseWnd* hostView, SCtrlPart* partWnd) : ISCtrlPartHandler(hostView, partWnd) {}

void SPartCaption::OnInit(UINT, WPARAM, LPARAM)
{
    const HWND main = HostView()->m_hWnd;
    ModalDialogRegistry::Instance().AddOwner(main);
    m_menuButton = FindChild(ControlNames.btn_menu);
    m_title = FindChild(ControlNames.text_title);
    if (m_menuButton) m_menuButton->GetEventSet()->subscribeEvent(EVT_CMD, &SPartCaption::ShowMenu, this);
    const wchar_t* title = L"Orvelle音频人声分离软件";
    if (m_title) m_title->SetWindowText(title);
    ::SetWindowTextW(main, title);
    // The check is posted, not called: it runs from the message loop through OnUserMessage, after
    // OnInit has returned and the rest of the setup can go on.
    if (ProductInfoProvider::Instance().Start(main)) ::PostMessageW(main, StartupUpdateCheckMessage, 0, 0);
}

bool SPartCaption::ShowMenu(EventArgs*)
{
    if (!m_menuButton) return true;
    // The button's rectangle is relative to the main window's client area, while the menu needs
    // screen coordinates, hence the ClientToScreen step.
    CRect rc = m_menuButton->GetWindowRect();
    POINT bottomLeft{rc.left, rc.bottom};
    ::ClientToScreen(HostView()->m_hWnd, &bottomLeft);
    const int scale = m_menuButton->GetScale();
    SMenuEx menu;
    if (!menu.LoadMenu(SStringW(m_menuName.c_str()))) return true;
    // The gap of 10 units below the button follows its scale in percent, and the added 50 rounds
    // to the nearest pixel: 100 gives 10, 125 gives 13, 150 gives 15.
    menu.TrackPopupMenu(0, bottomLeft.x, bottomLeft.y + (10 * scale + 50) / 100, HostView()->m_hWnd,
                        PartWindow()->GetScale());
    return true;
}

void SPartCaption::OnMenuCommand(WORD code, WORD id, LPARAM)
{
    // The update button of the bottom bar posts WM_COMMAND with just UpdateCommandId in wParam,
    // which leaves the code at 0. So the button and the menu entry with that id both end in
    // CheckForUpdatesManual.
    if (code != 0) return;
    if (id == 1) OpenTutorialPage();
    else if (id == 3) OpenCommunityPage();
    else if (id == UpdateCommandId) CheckForUpdatesManual();
}

void SPartCaption::OpenTutorialPage()
{
    OpenWebPage(nullptr, ProductInfoProvider::Instance().GetConfigValue(L"jcurl"), kTutorialPage);
}

void SPartCaption::OpenCommunityPage()
{
    OpenWebPage(HostView()->m_hWnd, ProductInfoProvider::Instance().GetConfigValue(L"squrl"), kCommunityPage);
}

void SPartCaption::CheckForUpdatesManual()
{
    // An update closes the program: while a batch runs the user is asked to let it finish
    // first, so that no output is cut off.
    CBllMain* controller = GetController();
    if (!controller || !controller->CheckNotProcessing()) return;
    if (!CheckForUpdate(::GetDesktopWindow(), true)) return;
    // Set before WM_CLOSE is posted, so that whoever handles the close can already tell from
    // UpdaterStarted() that an update caused it.
    m_updaterStarted = 1;
    ::PostMessageW(HostView()->m_hWnd, WM_CLOSE, 0, 0);
}

// The silent counterpart of CheckForUpdatesManual: a running batch ends it without a question to
// the user, and CheckForUpdate gets false in place of true.
void SPartCaption::OnStartupUpdateCheck()
{
    CBllMain* controller = GetController();
    if (!controller || controller->ProcessPool().IsBusy()) return;
    if (!CheckForUpdate(::GetDesktopWindow(), false)) return;
    m_updaterStarted = 1;
    ::PostMessageW(HostView()->m_hWnd, WM_CLOSE, 0, 0);
}

LRESULT SPartCaption::OnUserMessage(UINT msg, WPARAM, LPARAM)
{
    if (msg == StartupUpdateCheckMessage) OnStartupUpdateCheck();
    return 0;
}

// ---- SPartBottom ----------------------------------------------------------------------------------
SPartBottom::SPartBottom(SDlgBaseWnd* hostView, SCtrlPart* partWnd) : ISCtrlPartHandler(hostView, partWnd) {}

void SPartBottom::SetUpAdView()
{
    m_adView = FindChild2<SWkeWebkit>(ControlNames.ui_ad);
    const ProductInfoProvider& product = ProductInfoProvider::Instance();
    // The page shows once it has loaded; until then, and for good when it cannot load
    // (no runtime, no network, ads not allowed), the view stays hidden.
    ConnectAdView(m_bridge, m_adView, HostView()->m_hWnd, this, product.AdsAllowed(), AdvertisementPageUrl(GetThemeName()));
}

void SPartBottom::SyncUserId(CBLLAdvertiseUI* bridge)
{
    // Does nothing while the bridge or its manager does not exist.
    if (bridge && bridge->Manager()) bridge->Manager()->SetUserId(ProductInfoProvider::Instance().UserId().c_str());
}

void SPartBottom::OnInit(UINT, WPARAM, LPARAM)
{
    SetUpAdView();
    m_web = FindChild(ControlNames.btn_web);
    m_customer = FindChild(ControlNames.btn_customer);
    m_update = FindChild(ControlNames.btn_update);
    m_version = FindChild(ControlNames.version);
    // The click handlers run long after this method has returned, so they capture the window
    // handle by value and not a reference to this local.
    const HWND main = HostView()->m_hWnd;
    if (m_web)
        m_web->GetEventSet()->subscribeEvent(EVT_CMD, Subscriber([main](EventArgs*) {
            OpenProductPage(main);
            return true;
        }));
    if (m_customer)
        m_customer->GetEventSet()->subscribeEvent(EVT_CMD, Subscriber([](EventArgs*) {
            (void)OpenSupportPage();
            return true;
        }));
    if (m_update)
        m_update->GetEventSet()->subscribeEvent(EVT_CMD, Subscriber([main](EventArgs*) {
            ::PostMessageW(main, WM_COMMAND, UpdateCommandId, 0);
            return true;
        }));
    if (m_version) m_version->SetWindowText((std::wstring(L"版本号：v") + ProgramVersionText).c_str());
    // The comparison uses the module's form of the version, "306", not the displayed "3.0.6". The
    // button's visibility is decided here from the latest version known at this moment.
    if (m_update)
        m_update->SetVisible(IsNewerVersion(ProductInfoProvider::Instance().LatestVersion(), ProgramVersionCode)
                                 ? TRUE
                                 : FALSE,
                             TRUE);
}
