// The program's entry point: brings the window toolkit up, makes sure one instance
// runs, starts the product module, checks the installation, runs the controller's
// message loop and takes everything down again in a fixed order. The exit code is
// always 0.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "AppFolders.h"
#include "ControlRegistration.h"
#include "Controller.h"
#include "DlgTipChina.h"
#include "FirstTexts.h"
#include "MCCodecCaps.h"
#include "MainWindow.h"
#include "PartCaption.h"
#include "PartOptions.h"
#include "PathUtil.h"
#include "ProcessSetup.h"
#include "ProductInfoProvider.h"
#include "SessionSignals.h"
#include "SingleExe.h"
#include "ThemeLoader.h"
#include "ToolkitPreparation.h"
#include "WebKitRuntime.h"
#include "core/SApplication.h"
#include "win32/Backend.h"
#include "core/SLayoutSize.h"
#include "core/SMsgLoop.h"
#include "soui/render/SComLoader.h"
#include "win32/Com.h"
#include "win32/Heap.h"
#include "win32/Windows.h"

using namespace SOUI;

// Checks that the installation step has run: the data folder and its marker exist.
class CBllAppSelfCheck {
public:
    virtual ~CBllAppSelfCheck() = default;
    static bool CheckInstall()
    {
        const std::wstring folder = GetAppDataFolder();
        if (folder.empty() || !::PathIsDirectoryW(folder.c_str())) return false;
        return FileExists(GetConfigIniPath());
    }
};

// What the main window needs only once it shows, loaded after its first frame: FFmpeg's
// codec library (delay-loaded; the option parts' sample-rate and channel lists wait for
// it; the rest of FFmpeg loads with its first use) and the web-view runtime (only the
// bottom bar's advertisement view needs it; loading it takes longer than all the rest of
// the start-up). A painted frame reaches the screen when the loop next runs out of work,
// so the loading waits a little after the first paint. Input that comes before then
// loads the codec library first, so that no list is used while it waits. Then the texts
// that the first frame laid out are kept for the next start's font warm-up.
class LoadAfterFirstFrame : public IMessageFilter {
public:
    LoadAfterFirstFrame(SMessageLoop* loop, std::string firstTexts) : m_loop(loop), m_firstTexts(std::move(firstTexts))
    {
        m_loop->AddMessageFilter(this);
    }
    ~LoadAfterFirstFrame()
    {
        m_loop->RemoveMessageFilter(this);
        if (m_timer) ::KillTimer(nullptr, m_timer);
    }
    LoadAfterFirstFrame(const LoadAfterFirstFrame&) = delete;
    LoadAfterFirstFrame& operator=(const LoadAfterFirstFrame&) = delete;

    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_PAINT && !m_painted) {
            m_painted = true;
            m_ffmpegPending = !EncoderCapsAtHand();
            m_timer = ::SetTimer(nullptr, 0, kWaitMs, nullptr);
        }
        const bool input = (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
                           (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST);
        if (input) LoadEncoderLists();
        if (msg->message != WM_TIMER || msg->hwnd || !m_timer || msg->wParam != m_timer) return FALSE;
        ::KillTimer(nullptr, m_timer);
        m_timer = 0;
        LoadEncoderLists();
        (void)LoadDeferredWebKit();
        if (SApplication* app = SApplication::getSingletonPtr())
            (void)RememberFirstTexts(app->GetRenderFactory()->TakeTextRecord(), m_firstTexts);
        return TRUE;
    }

private:
    void LoadEncoderLists()
    {
        if (!m_ffmpegPending) return;
        m_ffmpegPending = false;
        LoadEncoderCaps();
        CBllMain* controller = GetController();
        SDlgMain* window = controller ? controller->MainWindow() : nullptr;
        if (!window) return;
        if (SPartOptionAudio* audio = window->AudioHandler()) audio->Reload();
        if (SPartOptionVideo* video = window->VideoHandler()) video->Reload();
    }

    static constexpr UINT kWaitMs = 50;
    SMessageLoop* m_loop;
    std::string m_firstTexts;  // the file that keeps them
    UINT_PTR m_timer = 0;
    bool m_painted = false;
    bool m_ffmpegPending = false;
};

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    // For the whole process, before the toolkit starts GTK (and before any thread: adding
    // a variable to the environment while another thread reads it, as fontconfig does on
    // the font thread, can crash that thread).
    bv::win32::SetGtkEnvironment();
    // Before any thread too: what the start-up allocates is then faulted in large pages.
    bv::process::ReserveHeapInLargePages();
    (void)ChooseSettingsBackend();
    QuietFfmpegLogs();
    const std::string firstTexts = FirstTextsFile();
    WarmUpFonts(firstTexts);
    InstallResourceLookup();
    QuitOnSessionSignals();
    SLayoutSize::setDefUnit(SLayoutSize::dp);
    ::OleInitialize(nullptr);
    (void)SetCurrentDirToModule();

    // The toolkit's parts are made on a thread of their own while this thread opens the
    // display; nothing before the join touches them.
    ToolkitParts parts = [instance] {
        ToolkitPreparation preparation(instance, L"MainClsBREVINDO");
        (void)bv::win32::GetBackend();
        return preparation.Take();
    }();
    if (!parts.app) {
        // Without its drawing components the program cannot show anything.
        std::fprintf(stderr, "brevindo: the drawing components cannot be loaded: %s\n", parts.error.c_str());
        parts.Release();
        ::OleUninitialize();
        EndFontWarmUp();
        return 0;
    }
    std::unique_ptr<SApplication> app = std::move(parts.app);
    std::unique_ptr<UiResources> resources = std::move(parts.resources);
    const std::wstring title = resources && !resources->title.IsEmpty() ? resources->title.c_str()
                                                                         : L"Orvelle音频人声分离软件";

    CSingleExe& single = GlobalSingleExe();
    single.SetMutexName(L"MUTEX_SEPARATORPROJECT");
    single.SetWindowClass(L"MainClsBREVINDO");
    single.SetWindowTitle(title);
    single.SetWaitTimeout(3000);
    if (single.Check()) {
        (void)ProductInfoProvider::Instance();
        if (CBllAppSelfCheck::CheckInstall()) {
            LoadAfterFirstFrame later(app->GetMsgLoop(), firstTexts);
            if (CBllMain* controller = GetController()) controller->Run(*app);
        } else {
            SDlgTipChina dlg(title, L"检测到程序不完整，请重新下载安装！", L"", L"", L"下载软件", L"取消");
            if (dlg.DoModal(nullptr) == 1) OpenProductPage(::GetDesktopWindow());
        }
    }

    ProductInfoProvider::Instance().Release();
    DestroyController();
    resources.reset();
    app.reset();
    // After the windows are gone: no web view uses the runtime any more.
    ShutdownWebKit();
    parts.Release();
    ::OleUninitialize();
    EndFontWarmUp();
    return 0;
}

int main()
{
    return wWinMain(nullptr, nullptr, nullptr, 0);
}
