// The gallery of the program's own controls: builds each one from XML on the headless
// back end with the program's skins and styles, puts it in a typical state (rows
// selected, a drop-down open, an edit being edited, a picture loaded) and saves one
// PNG per control, so a person can look at them.
// Usage: bv_ui_gallery [output folder]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <cairo.h>
#include <unistd.h>

#include "ControlRegistration.h"
#include "ThemeLoader.h"
#include "controls/SComboBoxEx.h"
#include "controls/SCtrlEditEx.h"
#include "controls/SImageWndEx.h"
#include "controls/SMCListViewEx.h"
#include "core/SSkin.h"
#include "core/SApplication.h"
#include "host/SHostWnd.h"
#include "win32/Headless.h"
#include "win32/Windows.h"

using namespace SOUI;

namespace {

std::string g_out = ".";
// Failures are counted instead of ending the run, so the pages after a failed one still get their
// pictures; main turns any count above zero into exit status 1.
int g_failures = 0;

// Runs the ready messages through the application's loop, its message filters too.
void PumpLoop()
{
    // Handling one message can post another, so up to four rounds run. A round in which both
    // sources return zero ends the loop early, and the limit keeps a window that goes on posting
    // from holding the gallery here.
    for (int round = 0; round < 4; ++round)
        if (SApplication::getSingleton().GetMsgLoop()->DispatchPending() + bv::headless::Pump() == 0) break;
}

// A host from one of the gallery's layouts, shown and painted.
std::unique_ptr<SHostWnd> MakeHost(const wchar_t* layout)
{
    auto host = std::make_unique<SHostWnd>(layout);
    // A layout that does not load counts as one failure and gives a null host, so each page tests
    // the pointer before it uses it.
    if (!host->Create(nullptr, 0, 0, 0, 0)) {
        std::fprintf(stderr, "ui_gallery: %ls did not load\n", layout);
        ++g_failures;
        return nullptr;
    }
    host->ShowWindow(SW_SHOWNORMAL);
    PumpLoop();
    return host;
}

// Pumps first so that messages queued by the page's last changes are handled, then has the invalid
// area painted at once, before the picture is taken. The handle may be a host's or that of a
// drop-down, which is a window of its own.
void Save(HWND hwnd, const std::string& name)
{
    PumpLoop();
    UpdateWindow(hwnd);
    const std::string path = g_out + "/" + name + ".png";
    if (bv::headless::SavePng(hwnd, path)) {
        std::printf("ui_gallery: wrote %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "ui_gallery: could not write %s\n", path.c_str());
        ++g_failures;
    }
}

// The task list's rows: name, size, duration, progress and a button.
class GalleryRows : public SMcAdapterBaseEx {
public:
    int getCount() override { return 1000; }
    void GetView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) override
    {
        // A panel without children is new and is built from the template. One that already has
        // children is being used again for another row, so every text that depends on the row must
        // be set on each call.
        if (pItem->GetChildrenCount() == 0) pItem->InitFromXml(xmlTemplate);
        pItem->FindChildByName(L"col_name")->SetWindowText((L"歌曲 " + std::to_wstring(position + 1) + L" - 伴奏.mp3").c_str());
        // The sizes run from 3.2 to 9.2 MB and repeat every seven rows: position 8 gives 3 + 1, so
        // 4.2 MB.
        pItem->FindChildByName(L"col_size")->SetWindowText((std::to_wstring(3 + position % 7) + L".2 MB").c_str());
        pItem->FindChildByName(L"col_time")->SetWindowText(L"03:25");
        // Spreads the rows over 0 to 100 percent without storing anything: position 1 shows 17%,
        // and position 6 shows 102 % 101 = 1%.
        pItem->FindChildByName(L"col_progress")->SetWindowText((std::to_wstring(position * 17 % 101) + L"%").c_str());
    }
    // Maps a column index to the name of the child in that column; the first four are the names
    // GetView looks up. An index outside 0 to 4 gives an empty name.
    SStringW GetColumnName(int iCol) const override
    {
        static const wchar_t* kNames[] = {L"col_name", L"col_size", L"col_time", L"col_progress", L"col_op"};
        return iCol >= 0 && iCol < 5 ? kNames[iCol] : L"";
    }
    bool CanMove(int, const std::vector<int>&) override { return true; }
};

void HeaderPage()
{
    auto host = MakeHost(L"LAYOUT:uig_header");
    if (host) Save(host->m_hWnd, "header2");
}

void ListViewPage()
{
    auto host = MakeHost(L"LAYOUT:uig_listview");
    if (!host) return;
    auto* lv = host->FindChildByName2<SMCListViewEx>(L"lv");
    CAutoRefPtr<GalleryRows> rows;
    // Attach takes over the reference the new object starts with; assigning it instead would add a
    // second one that nothing here releases.
    rows.Attach(new GalleryRows);
    lv->SetAdapter(rows);
    lv->SetSel(1);
    // Row 2 is changed through the adapter and not through the list, so the list is told
    // afterwards that its data has changed.
    rows->ToggleSelection(2);
    rows->notifyDataSetInvalidated();
    // The pointer over row 4.
    const CRect r4 = lv->GetItemRect(4);
    bv::headless::MouseMove(POINT{r4.left + 100, r4.top + 20});
    Save(host->m_hWnd, "mclistviewex");
}

void ComboPage()
{
    auto host = MakeHost(L"LAYOUT:uig_combo");
    if (!host) return;
    // The closed control is saved before the drop-down opens, so this page gives two pictures.
    Save(host->m_hWnd, "comboboxEx");
    auto* cb = host->FindChildByName2<SComboBoxExSwadSb>(L"cb");
    cb->DropDown();
    if (cb->IsDropdown()) {
        SListBoxEx* list = cb->GetListBox();
        const CRect item = list->GetItemRect(4);
        // The drop-down has its own window: the item's centre is turned into screen coordinates
        // with that window's handle, and the second picture is taken of it and not of the host.
        HWND popup = cb->GetDropDownWnd()->m_hWnd;
        POINT pt{item.CenterPoint().x, item.CenterPoint().y};
        ::ClientToScreen(popup, &pt);
        bv::headless::MouseMove(pt);
        Save(popup, "comboboxExSwadSb_dropdown");
        cb->CloseUp();
    }
}

void ListBoxPage()
{
    auto host = MakeHost(L"LAYOUT:uig_listbox");
    if (!host) return;
    auto* lb = host->FindChildByName2<SListBoxEx>(L"lb");
    for (const wchar_t* t : {L"人声", L"伴奏", L"视频去人声", L"视频去背景音乐"}) lb->AddString(t, 0);
    lb->SetIcon(3, -1);  // no image: the text starts at text-x
    lb->SetCurSel(1);
    // Item 3 is the last of the four strings and the one without an image. With item 1 selected
    // and the pointer here, one picture shows both states.
    const CRect hot = lb->GetItemRect(3);
    POINT pt{hot.CenterPoint().x, hot.CenterPoint().y};
    ::ClientToScreen(host->m_hWnd, &pt);
    bv::headless::MouseMove(pt);
    Save(host->m_hWnd, "listboxEx");
}

void EditPage()
{
    auto host = MakeHost(L"LAYOUT:uig_edit");
    if (!host) return;
    auto* e2 = host->FindChildByName2<SCtrlEditEx>(L"e2");
    e2->SetWindowText(L"100");
    e2->SetFocus();  // editing: the check state
    auto* e3 = host->FindChildByName2<SCtrlEditEx>(L"e3");
    e3->SetWindowText(L"100%");
    // Disabled while e2 has the focus, so the same picture shows an edit in use and one that
    // cannot be used.
    e3->EnableWindow(FALSE);
    Save(host->m_hWnd, "edit2");
}

void PicturePage()
{
    // A local picture, since the gallery never uses the network: the accent colour
    // with a light band, which the circle crops.
    const std::string path = g_out + "/ui_gallery_source.png";
    cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
    cairo_t* cr = cairo_create(src);
    // Cairo takes each channel as 0.0 to 1.0, so a byte is divided by 255: 0x7C is 124, which
    // gives about 0.49.
    cairo_set_source_rgb(cr, 0x7C / 255.0, 0x5C / 255.0, 1.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0xE6 / 255.0, 0xE7 / 255.0, 0xEE / 255.0);
    // The band covers y 35 to 65 of 100, leaving 35 pixels of the first colour above and below it.
    cairo_rectangle(cr, 0, 35, 100, 30);
    cairo_fill(cr);
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(src, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(src);
    if (!written) {
        ++g_failures;
        return;
    }
    auto host = MakeHost(L"LAYOUT:uig_picture");
    if (!host) return;
    auto* pic = host->FindChildByName2<SImageWndEx>(L"pic");
    pic->SetUrl(S_CA2W(("file://" + path).c_str()));
    // The load completes while messages are being pumped, so this polls: at most 500 turns of 10
    // ms, about five seconds, ending as soon as one picture counts as loaded.
    for (int i = 0; i < 500 && pic->LoadedCount() == 0; ++i) {
        usleep(10000);
        PumpLoop();
    }
    // Running out of time is a failure, yet the page is still saved and shows the control without
    // its picture.
    if (pic->LoadedCount() == 0) ++g_failures;
    Save(host->m_hWnd, "imgex");
    std::remove(path.c_str());
}

// Skins that only the gallery uses, drawn here: a check box of three states (normal,
// hot, checked) for the list box's check column, three format icons for the combo and
// the header's divider.
void AddGallerySkins()
{
    IRenderFactory* factory = SApplication::getSingleton().GetRenderFactory();
    // Turns a finished drawing into a skin in the user pool. The drawing is a horizontal strip
    // with one cell per state, so 48 pixels and three states make cells of 16.
    auto addSkin = [](const wchar_t* name, IRenderTarget* rt, int states) {
        CAutoRefPtr<IBitmap> bmp;
        SApplication::getSingleton().GetRenderFactory()->CreateBitmap(&bmp);
        cairo_surface_t* s = rt->GetSurface();
        // Cairo may hold drawing back, so the surface is flushed before its pixels are read
        // directly.
        cairo_surface_flush(s);
        bmp->Init(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s), cairo_image_surface_get_data(s));
        CAutoRefPtr<SSkinImgList> skin;
        skin.Attach(new SSkinImgList);
        skin->SetImage(bmp);
        skin->SetStates(states);
        SSkinPoolMgr::Global().GetUserSkinPool()->AddSkin(name, skin);
    };
    CAutoRefPtr<IRenderTarget> rt;
    factory->CreateRenderTarget(&rt, 48, 16);
    rt->BeginDraw();
    const COLORREF frames[3] = {RGBA(0x8A, 0x8C, 0xA0, 255), RGBA(0xE6, 0xE7, 0xEE, 255), RGBA(0x7C, 0x5C, 0xFF, 255)};
    for (int i = 0; i < 3; ++i) {
        // Each box keeps a margin of 2 pixels inside its cell: box 1 runs from x 18 to 30 in the
        // cell from 16 to 32.
        const CRect box(i * 16 + 2, 2, i * 16 + 14, 14);
        rt->FillSolidRoundRect(&box, POINT{3, 3}, frames[i]);
        const CRect inner(i * 16 + 3, 3, i * 16 + 13, 13);
        // The first two states get a dark inside one pixel smaller on each side, which leaves the
        // fill above as a frame. The third stays filled and carries the white tick.
        if (i < 2) rt->FillSolidRoundRect(&inner, POINT{2, 2}, RGBA(0x1F, 0x21, 0x30, 255));
    }
    CAutoRefPtr<IPen> pen;
    factory->CreatePen(&pen, PS_SOLID, RGBA(0xFF, 0xFF, 0xFF, 255), 2);
    rt->SelectObject(pen);
    const POINT tick[3] = {{36, 8}, {39, 11}, {44, 5}};
    rt->DrawLines(tick, 3);
    rt->EndDraw();
    addSkin(L"uig_check", rt, 3);

    CAutoRefPtr<IRenderTarget> icons;
    factory->CreateRenderTarget(&icons, 48, 16);
    icons->BeginDraw();
    const COLORREF colours[3] = {RGBA(0x7C, 0x5C, 0xFF, 255), RGBA(0x3D, 0xD6, 0x8C, 255), RGBA(0xE5, 0x48, 0x4D, 255)};
    for (int i = 0; i < 3; ++i) {
        const CRect dot(i * 16 + 2, 2, i * 16 + 14, 14);
        icons->FillSolidEllipse(&dot, colours[i]);
    }
    icons->EndDraw();
    addSkin(L"uig_formats", icons, 3);

    CAutoRefPtr<ISkinObj> divider;
    divider.Attach(SApplication::getSingleton().CreateSkinByName(L"colorrect"));
    if (divider) {
        divider->SetAttribute(L"normal", L"#3A3C50", TRUE);
        SSkinPoolMgr::Global().GetUserSkinPool()->AddSkin(L"uig_divider", divider);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before the render factory and the application exist. The last argument replaces a value
    // already in the environment, so the gallery stays headless whatever the caller has set.
    setenv("BV_BACKEND", "headless", 1);
    if (argc > 1) g_out = argv[1];
    CAutoRefPtr<IRenderFactory> factory;
    if (!CreateRenderFactory_Cairo(&factory)) {
        std::fprintf(stderr, "ui_gallery: no render factory\n");
        return 1;
    }
    {
        // The block destroys the resources first and then the application, while the render
        // factory outside it is still held.
        SApplication app(factory, nullptr, L"UiGalleryHost");
        // The order matters: control classes first, then the resources, then the gallery's skins,
        // and only then the pages, whose layouts are built from them.
        RegisterOwnControls(app);
        std::unique_ptr<UiResources> resources = InstallUiResources(app, nullptr);
        AddGallerySkins();
        HeaderPage();
        ListViewPage();
        ComboPage();
        ListBoxPage();
        EditPage();
        PicturePage();
    }
    return g_failures == 0 ? 0 : 1;
}
