// The single-instance guard and the crash-catcher loader.
#include "SingleExe.h"

#include <chrono>
#include <thread>

#include "MainThreadMessage.h"
#include "win32/Error.h"
#include "win32/Handle.h"
#include "win32/Messages.h"
#include "win32/Module.h"
#include "win32/Sync.h"
#include "win32/Window.h"

namespace {

// FindWindowW every 100 ms until the window is there or timeoutMs have passed.
HWND FindWindowWaiting(const std::wstring& windowClass, const std::wstring& title, int timeoutMs)
{
    const wchar_t* cls = windowClass.empty() ? nullptr : windowClass.c_str();
    const wchar_t* name = title.empty() ? nullptr : title.c_str();
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (HWND found = FindWindowW(cls, name)) return found;
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (waited.count() >= timeoutMs) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Shows, restores and raises a window, also one of another process.
void BringForward(HWND window)
{
    ShowWindow(window, SW_SHOW);
    if (IsIconic(window)) SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    DWORD foregroundThread = 0;
    if (HWND foreground = GetForegroundWindow()) foregroundThread = GetWindowThreadProcessId(foreground, nullptr);
    DWORD self = GetCurrentThreadId();
    bool attach = foregroundThread != 0 && foregroundThread != self;
    if (attach) AttachThreadInput(self, foregroundThread, TRUE);
    SetForegroundWindow(window);
    if (attach) AttachThreadInput(self, foregroundThread, FALSE);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

}  // namespace

CSingleExe::CSingleExe() { Reset(); }

CSingleExe::CSingleExe(const wchar_t* mutexName, const wchar_t* windowClass, const std::wstring& windowTitle)
{
    Reset();
    SetMutexName(mutexName);
    SetWindowClass(windowClass);
    SetWindowTitle(windowTitle);
}

CSingleExe::~CSingleExe() { CloseMutex(); }

bool CSingleExe::Check()
{
    Close();
    m_mutex = CreateMutexW(nullptr, FALSE, m_mutexName.empty() ? nullptr : m_mutexName.c_str());
    if (!m_mutex) return false;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return true;
    if (m_activate) ActivateRunning();
    return false;
}

bool CSingleExe::CloseMutex()
{
    if (m_mutex && m_mutex != INVALID_HANDLE_VALUE) {
        CloseHandle(m_mutex);
        m_mutex = nullptr;
    }
    return true;
}

bool CSingleExe::Release()
{
    Close();
    return true;
}

void CSingleExe::Reset()
{
    m_mutexName.clear();
    m_windowClass.clear();
    m_activate = true;
    m_waitTimeoutMs = 120000;
}

void CSingleExe::Close() { CloseMutex(); }

bool CSingleExe::ActivateRunning()
{
    HWND window = FindWindowWaiting(m_windowClass, m_windowTitle, m_waitTimeoutMs);
    if (!window) return false;
    BringForward(window);
    return true;
}

CSingleExe& GlobalSingleExe()
{
    static CSingleExe guard;
    return guard;
}

bool CCatchHelperDll::Release()
{
    Unload();
    return true;
}

bool CCatchHelperDll::Load()
{
    Release();
    m_error.clear();
    m_module = LoadLibraryW(L"catchhelper.dll");
    if (!m_module) {
        m_error = L"无法加载DLL,catchhelper.dll";
    } else if (!(m_export = reinterpret_cast<ExportFn>(GetProcAddress(m_module, "getBLLDumpCatchMgrExportInterface")))) {
        m_error = L"无法获取导出函数,getBLLDumpCatchMgrExportInterface";
    } else if (!(m_interface = m_export())) {
        m_error = L"函数返回空,getBLLDumpCatchMgrExportInterface";
    } else {
        return true;
    }
    ShowMessageOnMainThread(m_error, L"提示");
    return false;
}

bool CCatchHelperDll::FreeModule()
{
    if (!m_module) return true;
    bool ok = FreeLibrary(m_module) != FALSE;
    m_module = nullptr;
    return ok;
}

void CCatchHelperDll::Clear()
{
    m_module = nullptr;
    m_export = nullptr;
    m_interface = nullptr;
}

void CCatchHelperDll::Unload()
{
    FreeModule();
    Clear();
}
