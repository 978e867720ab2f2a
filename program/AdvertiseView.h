#pragma once
// The advertisement view of the bottom bar, set up for the bridge: the page is loaded
// only when the product module allows advertisements and names the page's endpoint;
// the view shows once the page has loaded and hides when a load fails. UI thread only.
#include <string>

#include "win32/Types.h"

class CBLLAdvertiseUI;
class IBLLAdvertiseUI;
namespace SOUI {
class SWkeWebkit;
}

// The advertisement page's address from the product module: its advertisement-page
// endpoint, the path "Index/Ad/newClientAd?" and the parameters
// {"theme":"<theme>","dev":"soui"}. Empty when no endpoint is set.
std::wstring AdvertisementPageUrl(const std::wstring& theme);

// Subscribes the view's notices (loaded: shown; failed: hidden), loads pageUrl when ads
// are allowed and pageUrl is not empty (else hides the view), hands the bridge its view,
// its target window and its host and binds the page's functions.
void ConnectAdView(CBLLAdvertiseUI& bridge, SOUI::SWkeWebkit* view, HWND target, IBLLAdvertiseUI* host,
                   bool adsAllowed, const std::wstring& pageUrl);
