#pragma once
// Pictures decoded on first use. A program reads its skins, and with them the names of
// a hundred pictures, before it makes its first window, and that window shows a few of
// them: the rest belong to dialogs, menus and states that come later if at all. So a
// skin holds its picture undecoded and decodes it when it is first drawn or measured,
// through its provider's own LoadImage, the very call that would have run at once.
// Only providers that allow it (SResProviderPE: a fixed table, see
// IResProvider::LoadsImagesOnAnyThread) are left for later, since the first use may come
// on another thread than the skin's making.
#include <mutex>

#include "core/SResProvider.h"

namespace SOUI {

class SPendingImage {
public:
    // (type, name) of provider, decoded on the first Get(); the provider must allow
    // decoding on any thread.
    SPendingImage(IResProvider* provider, LPCWSTR type, LPCWSTR name);
    // A picture decoded already (or missing: null); Get() answers it at once.
    explicit SPendingImage(IBitmap* decoded);
    SPendingImage(const SPendingImage&) = delete;
    SPendingImage& operator=(const SPendingImage&) = delete;

    // The picture, null when it does not decode; no reference added (it lives as long as
    // this object). Any thread: the first caller decodes it, callers meanwhile wait for
    // it, and every caller gets the same bitmap.
    IBitmap* Get();

private:
    std::once_flag m_once;
    CAutoRefPtr<IResProvider> m_provider;  // until the picture is decoded
    SStringW m_type, m_name;
    CAutoRefPtr<IBitmap> m_bitmap;
};

}  // namespace SOUI
