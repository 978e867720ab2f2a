// Files dropped anywhere on the task list, also on a row, are taken like files dropped on
// the welcome field; the highlight of the drop field ends with the drop.
#include "MainViewEnv.h"

#include <unistd.h>

#include "MainWindow.h"
#include "MediaFixture.h"
#include "SongFile.h"
#include "TaskList.h"
#include "TextUtil.h"
#include "controls/SMCListViewEx.h"
#include "jobs/FileInfo.h"
#include "win32/Headless.h"

using namespace mvtest;

class DropOnList : public MainViewTest {
protected:
    void DropAt(const std::wstring& path, POINT client)
    {
        const POINT screen = Screen(MainHwnd(), client);
        bv::headless::DragEnter({path}, screen);
        Pump();
        bv::headless::DragOver(screen);
        Pump();
        bv::headless::Drop(screen);
        Pump();
    }
    bool WaitForRows(int rows)
    {
        for (int i = 0; i < 3000; ++i) {
            Pump();
            if (!Ctl().AnalysisPool().IsBusy() && Ctl().Adapter().getCount() == rows) return true;
            bv::headless::AdvanceClock(10);
            ::usleep(10000);
        }
        return false;
    }
};

TEST_F(DropOnList, AFileDroppedOnARowIsListed)
{
    bvtest::QuietFfmpegLog();
    AddRow("listed.mp3", FileItemNew, 0);
    Refresh();
    ASSERT_TRUE(bvtest::WriteSong(dir.File("dropped.wav")));
    const SOUI::CRect row = Ctl().MainWindow()->TaskListView()->GetItemRect(0);
    const SOUI::CRect list = Ctl().MainWindow()->TaskListView()->GetWindowRect();
    ASSERT_FALSE(row.IsRectEmpty());
    DropAt(Utf8ToWide(dir.File("dropped.wav")), POINT{list.left + 200, row.top + row.Height() / 2});
    ASSERT_TRUE(WaitForRows(2));
    EXPECT_TRUE(Ctl().Files().ContainsPath(Utf8ToWide(dir.File("dropped.wav"))));
    EXPECT_EQ(std::wstring(Named(L"task_num")->GetWindowText().c_str()), L"2");
    EXPECT_FALSE(Named(L"btn_area_identify_file")->IsChecked());
}

// ---- the registration at creation -------------------------------------------------------------------
namespace {

// A drop target that accepts nothing; it only takes the native registration.
struct InertTarget : IDropTarget {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override
    {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override
    {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
};

// A main window (not bound to the controller) whose native drop registration is taken before its own creation runs
// (blocked), or that tries to register once more right after it (probe).
struct CreationProbe : SDlgMain {
    explicit CreationProbe(bool blocked) : m_blocked(blocked) {}
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override
    {
        // The probe checks the creation alone: its parts are never bound (the bars'
        // modules belong to the controller's window).
        if (uMsg == WM_INITDIALOG) {
            lResult = 0;
            return TRUE;
        }
        if (uMsg == WM_CREATE && m_blocked) ::RegisterDragDrop(hWnd, &m_inert);
        const BOOL handled = SDlgMain::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
        if (uMsg == WM_CREATE && !m_blocked) afterCreate = ::RegisterDragDrop(hWnd, &m_inert);
        return handled;
    }
    HRESULT afterCreate = S_OK;

private:
    bool m_blocked;
    InertTarget m_inert;
};

}  // namespace

class DropRegistration : public MainViewTest {
protected:
    struct Box {
        HWND owner;
        std::wstring text, caption;
        UINT type;
    };
    std::vector<Box> boxes;
    void SetUp() override
    {
        MainViewTest::SetUp();
        bv::headless::SetMessageBoxScript([this](HWND owner, const std::wstring& text, const std::wstring& caption,
                                                 UINT type) {
            boxes.push_back({owner, text, caption, type});
            return IDOK;
        });
    }
    void TearDown() override
    {
        bv::headless::SetMessageBoxScript(nullptr);
        MainViewTest::TearDown();
    }
};

TEST_F(DropRegistration, TheWindowRegistersForDropsWhenItIsCreated)
{
    CreationProbe wnd(false);
    ASSERT_TRUE(wnd.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
    EXPECT_EQ(wnd.afterCreate, DRAGDROP_E_ALREADYREGISTERED) << "registered during WM_CREATE";
    EXPECT_TRUE(boxes.empty());
    wnd.DestroyWindow();
}

TEST_F(DropRegistration, AFailedRegistrationIsToldAndTheWindowStillWorks)
{
    CreationProbe wnd(true);
    ASSERT_TRUE(wnd.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, L"Error:主窗口无法注册拖拽");
    EXPECT_EQ(boxes[0].caption, L"提示");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_TRUE(::IsWindow(wnd.m_hWnd));
    EXPECT_NE(wnd.FindChildByName(L"btn_area_identify_file"), nullptr) << "the window was built all the same";
    wnd.DestroyWindow();
}
