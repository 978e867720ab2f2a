// The toolkit's gallery: builds every control from an XML layout on the headless back
// end and saves the window as a PNG, so a person can look at the controls.
// Usage: bv_soui_gallery [output.png] [scale percent]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/SListBox.h"
#include "controls/SListView.h"
#include "controls/SProgress.h"
#include "core/SApplication.h"
#include "core/SResProvider.h"
#include "host/SHostWnd.h"
#include "win32/Headless.h"
#include "win32/Windows.h"

using namespace SOUI;

namespace {

// A few rows for the gallery's list view.
class GalleryRows : public TObjRefImpl<LvAdatperImpl<ILvAdapter>> {
public:
    int getCount() override { return 12; }
    void GetView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) override
    {
        if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);
        pItem->FindChildByName(L"name")->SetWindowText((L"歌曲 " + std::to_wstring(position + 1) + L" - vocals.flac").c_str());
        pItem->FindChildByName(L"size")->SetWindowText((std::to_wstring(3 + position % 5) + L".2 MB").c_str());
        static_cast<SProgress*>(pItem->FindChildByName(L"pgrs"))->SetValue((position * 37) % 101);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // The gallery never needs a display.
    setenv("BV_BACKEND", "headless", 1);
    const std::string out = argc > 1 ? argv[1] : "gallery.png";
    const int scale = argc > 2 ? std::atoi(argv[2]) : 100;

    // Layouts are written in dp, as the program's are.
    SLayoutSize::setDefUnit(SLayoutSize::dp);
    CAutoRefPtr<IRenderFactory> factory;
    if (!CreateRenderFactory_Cairo(&factory)) {
        std::fprintf(stderr, "gallery: no render factory\n");
        return 1;
    }
    int rc = 0;
    {
        SApplication app(factory, nullptr, L"SouiGalleryHost");
        CAutoRefPtr<SResProviderPE> res;
        res.Attach(new SResProviderPE(factory));
        res->Init(0, 0);
        if (!app.LoadSystemNamedResource(res)) std::fprintf(stderr, "gallery: system resources incomplete\n");
        app.AddResProvider(res, L"uidef:xml_gallery");

        SHostWnd host(L"LAYOUT:gallery");
        if (!host.Create(nullptr, 0, 0, 0, 0)) {
            std::fprintf(stderr, "gallery: the layout did not load\n");
            return 1;
        }
        // Controls whose content comes from code.
        if (auto* list = host.FindChildByName2<SListBox>(L"gallery_list")) {
            for (const wchar_t* t : {L"extract vocals", L"extract accompaniment", L"remove vocals", L"remove music"})
                list->AddString(t);
            list->SetCurSel(1);
        }
        CAutoRefPtr<GalleryRows> rows;
        rows.Attach(new GalleryRows);
        if (auto* lv = host.FindChildByName2<SListView>(L"gallery_listview")) {
            lv->SetAdapter(rows);
            lv->SetSel(1);
        }
        if (scale != 100) {
            ::SendMessageW(host.m_hWnd, UM_SETSCALE, static_cast<WPARAM>(scale), 0);
            host.UpdateLayout();
            const CSize want = host.GetRoot()->GetDesiredSize(-1, -1);
            const CRect now = host.GetClientRect();
            ::SetWindowPos(host.m_hWnd, nullptr, 0, 0, now.Width() * scale / 100, want.cy, SWP_NOMOVE | SWP_NOZORDER);
        }
        host.ShowWindow(SW_SHOWNORMAL);
        bv::headless::Pump();
        UpdateWindow(host.m_hWnd);
        if (!bv::headless::SavePng(host.m_hWnd, out)) {
            std::fprintf(stderr, "gallery: could not write %s\n", out.c_str());
            rc = 1;
        } else {
            std::printf("gallery: wrote %s\n", out.c_str());
        }
        host.DestroyWindow();
    }
    return rc;
}
