// The host's hooks: message filters on the loop, the replaceable tooltip, and drops
// served to the window under the pointer only.
#include "soui/SouiTestEnv.h"
#include "core/SMsgLoop.h"
#include "win32/Drop.h"

using namespace SOUI;
using souitest::SouiTest;

namespace {

struct Filter : IMessageFilter {
    UINT eat = 0;
    int seen = 0;
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == eat) {
            ++seen;
            // TRUE reports the message as handled and stops it here; any other message gets FALSE
            // and goes on.
            return TRUE;
        }
        return FALSE;
    }
};

struct RecordingTip : IToolTip {
    std::vector<std::wstring> shown;
    int cleared = 0;
    int relayed = 0;
    // Builds a string of its own from the text, so the record outlasts the caller's buffer. The
    // text must not be null.
    void UpdateTip(const TIPID&, CRect, LPCWSTR text, int) override { shown.emplace_back(text); }
    void ClearTip() override { ++cleared; }
    void RelayEvent(const MSG*) override { ++relayed; }
    BOOL PreTranslateMessage(MSG*) override { return FALSE; }
};

struct RecordingTipFactory : IToolTipFactory {
    RecordingTip* last = nullptr;
    int destroyed = 0;
    // Remembers the newest tip without owning it; the pointer dangles once DestroyToolTip has run.
    IToolTip* CreateToolTip(HWND) override { return last = new RecordingTip; }
    void DestroyToolTip(IToolTip* tip) override
    {
        ++destroyed;
        delete tip;
    }
};

struct CountingDrop : IDropTarget {
    int enter = 0, over = 0, leave = 0, drop = 0;
    bool setsDropEffect = true;  // a target may leave the drop's effect as it came
    // Starts at one for the test's own reference. Release never deletes, as the targets are
    // locals, so the count can be read at the end.
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** o) override { *o = nullptr; return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* e) override { ++enter; *e = DROPEFFECT_COPY; return S_OK; }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* e) override { ++over; *e = DROPEFFECT_COPY; return S_OK; }
    HRESULT STDMETHODCALLTYPE DragLeave() override { ++leave; return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* e) override
    {
        ++drop;
        // With the flag off, the caller gets back the very effect it passed in.
        if (setsDropEffect) *e = DROPEFFECT_COPY;
        return S_OK;
    }
};

// "left" covers x 0 to 100 and "right" x 150 to 250, both at full height. So (20,20) hits "inner",
// (80,80) only "left", (120,50) neither and (200,50) "right".
const char kLayout[] = "<SOUI width=\"300\" height=\"100\"><root>"
                       "<window name=\"left\" pos=\"0,0,100,-0\" tip=\"left tip\"><text name=\"inner\" pos=\"10,10,60,30\" text=\"x\"/></window>"
                       "<window name=\"right\" pos=\"150,0,250,-0\"/></root></SOUI>";

}  // namespace

TEST_F(SouiTest, MessageFiltersSeeMessagesBeforeDispatch)
{
    auto host = MakeHost(kLayout);
    ASSERT_NE(host, nullptr);
    Filter filter;
    filter.eat = WM_USER + 7;
    SMessageLoop* loop = app->GetMsgLoop();
    ASSERT_TRUE(loop->AddMessageFilter(&filter));
    // Adding the same filter again is refused, so one removal is enough.
    EXPECT_FALSE(loop->AddMessageFilter(&filter));
    host->PostMessage(WM_USER + 7);
    host->PostMessage(WM_USER + 8);
    PostQuitMessage(0);  // ends the run once the queue is empty
    loop->Run();
    EXPECT_EQ(filter.seen, 1);
    EXPECT_TRUE(loop->RemoveMessageFilter(&filter));
}

TEST_F(SouiTest, TheTooltipComesFromTheFactoryAndHearsTheHover)
{
    RecordingTipFactory factory;
    // Must come before MakeHost, because the host gets its tip control from the factory while it
    // is being made.
    app->SetToolTipFactory(&factory);
    auto host = MakeHost(kLayout);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(factory.last, nullptr);
    EXPECT_EQ(host->m_pTipCtrl, factory.last);
    RecordingTip* tip = factory.last;
    MouseMove(host->m_hWnd, CPoint(80, 80));
    ASSERT_FALSE(tip->shown.empty());
    EXPECT_EQ(tip->shown.back(), L"left tip");
    EXPECT_GT(tip->relayed, 0);
    // A window without a tip clears it.
    const int cleared = tip->cleared;
    MouseMove(host->m_hWnd, CPoint(200, 50));
    // Compared with the count taken just before the move, since earlier moves may have cleared the
    // tip too.
    EXPECT_GT(tip->cleared, cleared);
    // Destroying the host hands the tip back to the factory, which deletes it; `tip` must not be
    // used after this.
    host->DestroyWindow();
    EXPECT_EQ(factory.destroyed, 1);
    // The factory is a local, so the app must let go of it before the test returns.
    app->SetToolTipFactory(nullptr);
}

TEST_F(SouiTest, DropsGoOnlyToTheWindowUnderThePointer)
{
    auto host = MakeHost(kLayout);
    ASSERT_NE(host, nullptr);
    CountingDrop left, right;
    SWindow* l = host->FindChildByName(L"left");
    SWindow* r = host->FindChildByName(L"right");
    ASSERT_TRUE(host->RegisterDragDrop(l->GetSwnd(), &left));
    ASSERT_TRUE(host->RegisterDragDrop(r->GetSwnd(), &right));
    const std::vector<std::wstring> files = {L"/tmp/a.wav"};
    // Over a child of "left": its nearest registered ancestor takes it.
    EXPECT_EQ(bv::headless::DragEnter(files, Screen(host->m_hWnd, CPoint(20, 20))), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(left.enter, 1);
    EXPECT_EQ(right.enter, 0);
    // Between the two: nobody.
    EXPECT_EQ(bv::headless::DragOver(Screen(host->m_hWnd, CPoint(120, 50))), static_cast<DWORD>(DROPEFFECT_NONE));
    // Moving off a target within a drag counts as a leave for it, even though no other target
    // takes over.
    EXPECT_EQ(left.leave, 1);
    bv::headless::DragOver(Screen(host->m_hWnd, CPoint(200, 50)));
    EXPECT_EQ(right.enter, 1);
    EXPECT_EQ(bv::headless::Drop(Screen(host->m_hWnd, CPoint(200, 50))), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(right.drop, 1);
    EXPECT_EQ(left.drop, 0);
    // A target that leaves the effect alone takes the drop with the effect it answered
    // last: the source is told that the files were taken.
    left.setsDropEffect = false;
    bv::headless::DragEnter(files, Screen(host->m_hWnd, CPoint(20, 20)));
    // Drop itself writes no effect here, so the COPY comes from the answer to DragEnter.
    EXPECT_EQ(bv::headless::Drop(Screen(host->m_hWnd, CPoint(20, 20))), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(left.drop, 1);
    // A revoked window gets nothing more.
    EXPECT_TRUE(host->RevokeDragDrop(r->GetSwnd()));
    EXPECT_EQ(bv::headless::DragEnter(files, Screen(host->m_hWnd, CPoint(200, 50))), static_cast<DWORD>(DROPEFFECT_NONE));
    bv::headless::DragLeave();
    // Still the one enter from the first drag.
    EXPECT_EQ(right.enter, 1);
    EXPECT_TRUE(host->RevokeDragDrop(l->GetSwnd()));
    // Back at the starting count: each reference taken on a target has been released.
    EXPECT_EQ(left.refs, 1u);
    EXPECT_EQ(right.refs, 1u);
}
