// A task-list-shaped multi-column list view of 1,000 rows (five columns shared over
// the width, rows of four texts and a button) in a host of the main window's size.
// Goal: a repaint in 16 ms or less (60 frames per second), for each of what the task
// list does: a plain repaint, the 400 ms progress refresh (data changed, rows rebuilt)
// and a scroll by one row.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <string>

#include "ControlRegistration.h"
#include "core/SApplication.h"
#include "host/SHostWnd.h"
#include "ui/TaskListFixture.h"
#include "win32/Windows.h"

using namespace SOUI;

namespace {

class BenchProvider : public TObjRefImpl<IResProvider> {
public:
    std::string layout;
    BOOL Init(WPARAM, LPARAM) override { return TRUE; }
    BOOL HasResource(LPCWSTR type, LPCWSTR name) override { return _wcsicmp(type, L"LAYOUT") == 0 && _wcsicmp(name, L"bench") == 0; }
    size_t GetRawBufferSize(LPCWSTR type, LPCWSTR name) override { return HasResource(type, name) ? layout.size() : 0; }
    BOOL GetRawBuffer(LPCWSTR type, LPCWSTR name, LPVOID buf, size_t size) override
    {
        if (!HasResource(type, name) || size < layout.size()) return FALSE;
        std::copy(layout.begin(), layout.end(), static_cast<char*>(buf));
        return TRUE;
    }
    IBitmap* LoadImage(LPCWSTR, LPCWSTR) override { return nullptr; }
};

struct Fixture {
    CAutoRefPtr<IRenderFactory> factory;
    std::unique_ptr<SApplication> app;
    CAutoRefPtr<BenchProvider> res;
    std::unique_ptr<SHostWnd> host;
    CAutoRefPtr<IRenderTarget> rt;
    CAutoRefPtr<uictl::TaskRows> rows;
    SMCListViewEx* lv = nullptr;

    Fixture()
    {
        setenv("BV_BACKEND", "headless", 1);
        CreateRenderFactory_Cairo(&factory);
        app = std::make_unique<SApplication>(factory, nullptr, L"BenchHost");
        RegisterOwnControls(*app);
        res.Attach(new BenchProvider);
        res->layout = uictl::TaskListMarkup();
        app->AddResProvider(res, nullptr);
        host = std::make_unique<SHostWnd>(L"LAYOUT:bench");
        host->Create(nullptr, 0, 0, 1000, 600);
        factory->CreateRenderTarget(&rt, 1000, 600);
        lv = host->FindChildByName2<SMCListViewEx>(L"lv");
        rows.Attach(new uictl::TaskRows(1000));
        lv->SetAdapter(rows);
        lv->SetSel(3);
    }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

const CRect kAll(0, 0, 1000, 600);

void BM_RepaintTaskList(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) f.host->RenderTo(f.rt, kAll);
    // The frame really holds the rows: the selected row's colour at its place.
    cairo_surface_t* s = f.rt->GetSurface();
    cairo_surface_flush(s);
    const int y = f.lv->GetItemRect(3).top + 2;
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s)) + 500;
    state.counters["selected_row_drawn"] = (*px & 0xFFFFFF) == 0x3A2F6B;
    state.counters["rows"] = f.rows->getCount();
    state.counters["panels"] = f.lv->GetVisibleCount() + f.lv->GetRecycledCount();
}
BENCHMARK(BM_RepaintTaskList)->Unit(benchmark::kMillisecond);

void BM_ProgressRefreshAndRepaint(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        f.rows->notifyDataSetChanged();
        f.host->RenderTo(f.rt, kAll);
    }
}
BENCHMARK(BM_ProgressRefreshAndRepaint)->Unit(benchmark::kMillisecond);

void BM_ScrollOneRowAndRepaint(benchmark::State& state)
{
    Fixture& f = Shared();
    int pos = 0;
    for (auto _ : state) {
        pos = (pos + 45) % 40000;
        f.lv->OnScroll(TRUE, SB_THUMBPOSITION, pos);
        f.host->RenderTo(f.rt, kAll);
    }
}
BENCHMARK(BM_ScrollOneRowAndRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
