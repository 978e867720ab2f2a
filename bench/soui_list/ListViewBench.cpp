// A list view of 1,000 rows (each row a panel of text, a progress bar and two
// buttons) in a window of the main window's size: one full repaint per iteration,
// the view scrolled by a few rows each time so that panels are recycled and refilled.
// Goal: a full repaint in 16 ms or less on one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "controls/SListView.h"
#include "controls/SProgress.h"
#include "core/SApplication.h"
#include "host/SHostWnd.h"

using namespace SOUI;

namespace {


class Rows : public TObjRefImpl<LvAdatperImpl<ILvAdapter>> {
public:
    int getCount() override { return 1000; }
    void GetView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) override
    {
        if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);
        pItem->FindChildByName(L"name")->SetWindowText((L"track " + std::to_wstring(position) + L" - a long title.flac").c_str());
        static_cast<SProgress*>(pItem->FindChildByName(L"pgrs"))->SetValue(position % 101);
    }
};

const char kLayout[] =
    "<SOUI width=\"1000\" height=\"680\"><root colorBkgnd=\"#1A1B26\">"
    "<listview name=\"lv\" pos=\"0,0,-0,-0\" dividerSize=\"1\">"
    "<template itemHeight=\"40\" colorNormal=\"#1F2130\" colorHover=\"#2A2C3C\" colorSelected=\"#34364A\">"
    "<text name=\"name\" pos=\"12,0,400,-0\" dotted=\"1\"/>"
    "<progress name=\"pgrs\" pos=\"420,|-3,-220,|3\"/>"
    "<button name=\"go\" pos=\"-200,6,@80,-6\" text=\"start\"/><button name=\"del\" pos=\"-100,6,@80,-6\" text=\"delete\"/>"
    "</template></listview></root></SOUI>";

struct Fixture {
    CAutoRefPtr<IRenderFactory> factory;
    std::unique_ptr<SApplication> app;
    CAutoRefPtr<SResProviderMem> res;
    std::unique_ptr<SHostWnd> host;
    CAutoRefPtr<IRenderTarget> rt;
    CAutoRefPtr<Rows> rows;
    SListView* list = nullptr;

    Fixture()
    {
        setenv("BV_BACKEND", "headless", 1);
        CreateRenderFactory_Cairo(&factory);
        app = std::make_unique<SApplication>(factory, nullptr, L"ListBenchHost");
        res.Attach(new SResProviderMem);
        res->AddResource(L"LAYOUT", L"list", kLayout);
        app->AddResProvider(res, nullptr);
        host = std::make_unique<SHostWnd>(L"LAYOUT:list");
        host->Create(nullptr, 0, 0, 1000, 680);
        list = host->FindChildByName2<SListView>(L"lv");
        rows.Attach(new Rows);
        list->SetAdapter(rows);
        factory->CreateRenderTarget(&rt, 1000, 680);
    }
};

void BM_ListViewFullRepaint(benchmark::State& state)
{
    static Fixture f;
    const CRect all(0, 0, 1000, 680);
    int pos = 0;
    for (auto _ : state) {
        pos = (pos + 3 * 41) % (1000 * 41 - 680);
        f.list->OnScroll(TRUE, SB_THUMBPOSITION, pos);
        f.host->RenderTo(f.rt, all);
    }
    state.counters["visible"] = f.list->GetVisibleCount();
    state.counters["panels"] = f.list->GetVisibleCount() + f.list->GetRecycledCount();
}
BENCHMARK(BM_ListViewFullRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
