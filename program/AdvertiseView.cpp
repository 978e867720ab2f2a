/*
 * Builds the advertisement page's address and wires the web view to the bridge; once connected,
 * the view's visibility follows its load notices.
 */
#include "AdvertiseView.h"

#include "AdvertiseUI.h"
#include "ProductInfoProvider.h"
#include "SWkeWebkit.h"
#include "TextUtil.h"

namespace {

// Left unhandled, so that others see the notice too.
bool OnAdViewNotify(SOUI::EventArgs* e)
{
    auto* notice = static_cast<SOUI::EventWkeNotify*>(e);
    SOUI::SWindow* view = notice->Sender();
    if (!view) return false;
    // Other notice codes leave the visibility as it is.
    if (notice->nCode == SOUI::kWkeLoadingFinish) view->SetVisible(TRUE, TRUE);
    else if (notice->nCode == SOUI::kWkeLoadUrlFail) view->SetVisible(FALSE, TRUE);
    return false;
}

}  // namespace

std::wstring AdvertisementPageUrl(const std::wstring& theme)
{
    const ProductInfoProvider& product = ProductInfoProvider::Instance();
    const std::wstring json = FormatWString(L"{\"theme\":\"%ls\",\"dev\":\"soui\"}", theme.c_str());
    return product.BuildPageUrl(json, L"Index/Ad/newClientAd?", product.AdPageUrl());
}

void ConnectAdView(CBLLAdvertiseUI& bridge, SOUI::SWkeWebkit* view, HWND target, IBLLAdvertiseUI* host,
                   bool adsAllowed, const std::wstring& pageUrl)
{
    // Without a view the bridge keeps its earlier view, target and host, and nothing is bound.
    if (!view) return;
    // Subscribed before the address is set, so that even an early load notice finds the handler.
    view->SubscribeEvent(SOUI::EVT_WKE_NOTIFY, SOUI::Subscriber(&OnAdViewNotify));
    if (adsAllowed && !pageUrl.empty()) view->SetAttribute(L"url", pageUrl.c_str(), FALSE);
    else view->SetVisible(FALSE, TRUE);
    bridge.SetWebView(view);
    bridge.SetTargetWindow(target);
    // Set before the binding below, because a click first asks the host for the user id.
    bridge.SetHost(host);
    (void)bridge.BindScriptFunctions();
}
