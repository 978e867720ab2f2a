// A host window of the main window's size (1000 x 680) holding a few hundred controls
// in linear and absolute layouts: a full relayout and a full paint per iteration.
// Goal: relayout + paint at 120 or more per second on one core (under 8.3 ms each).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/SApplication.h"
#include "host/SHostWnd.h"
#include "win32/Windows.h"

using namespace SOUI;

namespace {


// 40 rows of 8 controls each (text, progress, buttons, slider...) in a vbox, plus a
// caption and a side panel of absolutely placed controls: 350 windows in all.
std::string BenchLayout()
{
    std::string s = "<SOUI width=\"1000\" height=\"680\"><root layout=\"vbox\" colorBkgnd=\"#1A1B26\">"
                    "<caption size=\"-2,40\" layout=\"hbox\" gravity=\"center\" colorBkgnd=\"#1F2130\">"
                    "<text text=\"Brevindo\" extend=\"12,0,0,0\"/><window size=\"0,1\" weight=\"1\"/>"
                    "<button size=\"28,28\" text=\"-\"/><button size=\"28,28\" text=\"x\"/></caption>"
                    "<window size=\"-2,0\" weight=\"1\" layout=\"hbox\">"
                    "<window size=\"0,-2\" weight=\"1\" layout=\"vbox\" padding=\"8\">";
    for (int i = 0; i < 40; ++i) {
        s += "<window size=\"-2,14\" layout=\"hbox\" gravity=\"center\" interval=\"6\" colorBkgnd=\"";
        s += (i % 2) ? "#1F2130" : "#222435";
        s += "\"><text size=\"180,-1\" dotted=\"1\" text=\"song number " + std::to_string(i) +
             " - a rather long file name.flac\"/>"
             "<text size=\"60,-1\" text=\"03:4" + std::to_string(i % 10) + "\"/>"
             "<progress size=\"0,6\" weight=\"1\" value=\"" + std::to_string(i * 2) + "\"/>"
             "<text size=\"40,-1\" text=\"" + std::to_string(i * 2) + "%\"/>"
             "<button size=\"40,12\" text=\"go\"/><button size=\"40,12\" text=\"del\"/>"
             "<link text=\"open\"/><img size=\"12,12\" colorBkgnd=\"#7C5CFF\"/></window>";
    }
    s += "</window><window size=\"260,-2\" colorBkgnd=\"#1F2130\">";
    for (int i = 0; i < 12; ++i) {
        const std::string y = std::to_string(10 + i * 48);
        s += "<text pos=\"10," + y + "\" text=\"option " + std::to_string(i) + "\"/>"
             "<sliderbar pos=\"10,[4,-10,@16\" value=\"" + std::to_string(i * 8) + "\"/>";
    }
    s += "</window></window></root></SOUI>";
    return s;
}

struct Fixture {
    CAutoRefPtr<IRenderFactory> factory;
    std::unique_ptr<SApplication> app;
    CAutoRefPtr<SResProviderMem> res;
    std::unique_ptr<SHostWnd> host;
    CAutoRefPtr<IRenderTarget> rt;

    Fixture()
    {
        setenv("BV_BACKEND", "headless", 1);
        CreateRenderFactory_Cairo(&factory);
        app = std::make_unique<SApplication>(factory, nullptr, L"BenchHost");
        res.Attach(new SResProviderMem);
        res->AddResource(L"LAYOUT", L"bench", BenchLayout());
        app->AddResProvider(res, nullptr);
        host = std::make_unique<SHostWnd>(L"LAYOUT:bench");
        host->Create(nullptr, 0, 0, 1000, 680);
        factory->CreateRenderTarget(&rt, 1000, 680);
    }
    int CountWindows(SWindow* w)
    {
        int n = 1;
        for (SWindow* c = w->GetWindow(SWindow::GSW_FIRSTCHILD); c; c = c->GetWindow(SWindow::GSW_NEXTSIBLING)) n += CountWindows(c);
        return n;
    }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

void BM_RelayoutAndPaint(benchmark::State& state)
{
    Fixture& f = Shared();
    const CRect all(0, 0, 1000, 680);
    for (auto _ : state) {
        // Every window lays itself out again: a change of scale does that.
        f.host->GetRoot()->SendSwndMessage(UM_SETSCALE, 100);
        f.host->GetRoot()->RequestRelayout();
        f.host->GetRoot()->OnRelayout(CRect(0, 0, 999, 680));
        f.host->GetRoot()->OnRelayout(all);
        f.host->RenderTo(f.rt, all);
    }
    state.counters["windows"] = f.CountWindows(f.host->GetRoot());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelayoutAndPaint)->Unit(benchmark::kMillisecond);

void BM_PaintOnly(benchmark::State& state)
{
    Fixture& f = Shared();
    const CRect all(0, 0, 1000, 680);
    for (auto _ : state) f.host->RenderTo(f.rt, all);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
