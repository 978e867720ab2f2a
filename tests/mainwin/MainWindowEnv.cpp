#include "MainWindowEnv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DlgBase.h"
#include "MainWindow.h"
#include "ModalDialogRegistry.h"
#include "ProductInfoProvider.h"
#include "ProgressDialogs.h"
#include "TaskList.h"
#include "TextUtil.h"
#include "host/SHostWnd.h"
#include "win32/Headless.h"

namespace mwtest {

namespace {
void CollectTexts(SOUI::SWindow* w, std::vector<std::wstring>& out)
{
    if (!w) return;
    const std::wstring t = w->GetWindowText().c_str();
    if (!t.empty()) out.push_back(t);
    for (SOUI::SWindow* c = w->GetWindow(SOUI::SWindow::GSW_FIRSTCHILD); c;
         c = c->GetWindow(SOUI::SWindow::GSW_NEXTSIBLING))
        CollectTexts(c, out);
}
}  // namespace

OpenerSpy::OpenerSpy()
{
    const std::string program = m_dir.File("xdg-open");
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_dir.File("opened.log") << "'\n";
    ::chmod(program.c_str(), 0755);
    if (const char* old = std::getenv("PATH")) m_oldPath = old;
    ::setenv("PATH", (m_dir.Path() + ":" + m_oldPath).c_str(), 1);
}

OpenerSpy::~OpenerSpy() { ::setenv("PATH", m_oldPath.c_str(), 1); }

std::vector<std::string> OpenerSpy::Opened(std::size_t count, int seconds) const
{
    std::vector<std::string> lines;
    for (int i = 0; i <= seconds * 20; ++i) {
        lines.clear();
        std::ifstream in(m_dir.File("opened.log"));
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Whole lines only: an opener may be writing its line right now.
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        if (lines.size() >= count) break;
        ::usleep(50000);
    }
    return lines;
}

bool SeenDialog::Has(const std::wstring& text) const
{
    for (const auto& t : texts)
        if (t.find(text) != std::wstring::npos) return true;
    return false;
}

void ProgramTest::SetUp()
{
    UiTest::SetUp();
    bvtest::QuietFfmpegLog();
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome = old;
    ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    std::filesystem::create_directories(data.Path() + "/Brevindo");
    std::ofstream(data.Path() + "/Brevindo/config.ini") << "[Main]\n";
    // The product module starts from its defaults in every test.
    ProductInfoProvider::Instance().ReloadForTests();
}

void ProgramTest::SetProductSettings(const std::string& ini)
{
    std::ofstream(data.Path() + "/Brevindo/product.ini") << "[product]\n" << ini;
    ProductInfoProvider::Instance().ReloadForTests();
}

void ProgramTest::TearDown()
{
    watching = false;
    if (watcher.joinable()) watcher.join();
    Pump();
    StopProgram();
    if (oldDataHome.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    UiTest::TearDown();
}

void ProgramTest::StartProgram()
{
    ResetControllerForTests();
    CBllMain* controller = GetController();
    ASSERT_NE(controller, nullptr);
    controller->CreateWindows();
    Pump();
}

void ProgramTest::StopProgram()
{
    ModalDialogRegistry::Instance().CloseAll();
    ResetControllerForTests();
    Pump();
    // The main window is the application's main window: its end asks the loop to quit,
    // which ends the program. A test goes on instead, and a quit left pending would end
    // every later modal loop at once (unread) whenever no other message is queued.
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

HWND ProgramTest::MainHwnd() { return Ctl().MainWindow()->m_hWnd; }

bool ProgramTest::WaitFor(const std::function<bool()>& done, int seconds)
{
    for (int i = 0; i < seconds * 100; ++i) {
        Pump();
        if (done()) return true;
        bv::headless::AdvanceClock(10);
        ::usleep(10000);
    }
    Pump();
    return done();
}

void ProgramTest::AnswerDialogs(int code)
{
    answer = code;
    if (watching.exchange(true)) return;
    // The check is posted from a second thread, so that it reaches whatever loop runs,
    // also a dialog's own modal loop, without ever keeping a pump busy.
    RunLater([] {});  // the runner window exists before the thread posts to it
    watcher = std::thread([this] {
        while (watching) {
            RunLater([this] { CheckDialogs(); });
            ::usleep(5000);
        }
    });
}

void ProgramTest::CheckDialogs()
{
    IDlgRecall* top = ModalDialogRegistry::Instance().Top();
    if (!top) {
        lastTop = nullptr;
        ended = false;
        return;
    }
    auto* dlg = dynamic_cast<SDlgBase*>(top);
    // Read once it shows: before that its texts may not be in place yet.
    if (!dlg || !::IsWindowVisible(dlg->GetHwnd())) return;
    // A dialog is read once, and marked on its root window: a later dialog may get the
    // same address and window handle, but never a marked root.
    constexpr ULONG_PTR kRead = 0x5EE9;
    SOUI::SWindow* root = dlg->GetRoot();
    if (root && root->GetUserData() != kRead) {
        SeenDialog d;
        CollectTexts(root, d.texts);
        seen.push_back(d);
        root->SetUserData(kRead);
        if (onDialog) onDialog();
    }
    dlg->EndDialog(answer);
}

void ProgramTest::DropAt(const std::vector<std::wstring>& paths, POINT client)
{
    const POINT screen = Screen(MainHwnd(), client);
    bv::headless::DragEnter(paths, screen);
    Pump();
    bv::headless::DragOver(screen);
    Pump();
    bv::headless::Drop(screen);
    Pump();
}

void ProgramTest::Drop(const std::vector<std::wstring>& paths)
{
    auto* main = Ctl().MainWindow();
    const wchar_t* target = Ctl().Adapter().getCount() > 0 ? L"splt_task_list" : L"btn_area_identify_file";
    SOUI::SWindow* w = main->FindChildByName(target);
    ASSERT_NE(w, nullptr);
    const SOUI::CRect rc = w->GetWindowRect();
    DropAt(paths, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
}

void ProgramTest::ClickNamed(const wchar_t* name)
{
    SOUI::SWindow* w = Ctl().MainWindow()->FindChildByName(name);
    ASSERT_NE(w, nullptr) << WideToUtf8(name);
    const SOUI::CRect rc = w->GetWindowRect();
    Click(MainHwnd(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
}

bool ProgramTest::AnalysisIdle()
{
    const SDlgTipInitialize* progress = Ctl().ProgressPopup();
    return !Ctl().AnalysisPool().IsBusy() && (!progress || !progress->IsWindowVisible());
}
bool ProgramTest::BatchIdle() { return !Ctl().ProcessPool().IsBusy() && !Ctl().ProcessPool().HasState(1); }

std::wstring ProgramTest::File(const std::string& name) const { return Utf8ToWide(dir.File(name)); }

}  // namespace mwtest
