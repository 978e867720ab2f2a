#pragma once
// One running instance per user: a named mutex (platform/win32's Sync.h: an flock()ed
// file in the user's runtime folder) and, when a second copy starts, the first copy's
// main window found by class and title and brought to the front. Activation of a window
// of another process goes through platform/win32's per-user window registry, which accepts
// only peers of the same user id.
#include <string>

#include "win32/Types.h"

class CSingleExe {
public:
    CSingleExe();
    CSingleExe(const wchar_t* mutexName, const wchar_t* windowClass, const std::wstring& windowTitle);
    virtual ~CSingleExe();
    CSingleExe(const CSingleExe&) = delete;
    CSingleExe& operator=(const CSingleExe&) = delete;

    // True when this process is the first instance (the mutex stays held); false for a
    // second instance (after activating the first one's window when the activate flag is
    // set) and when the mutex cannot be created.
    virtual bool Check();
    virtual bool CloseMutex();
    virtual bool Release();
    // Empty names, activate on, wait 120000 ms; the title and a held handle stay.
    virtual void Reset();
    virtual void Close();

    void SetMutexName(const wchar_t* name) { m_mutexName = name ? name : L""; }
    void SetWindowClass(const wchar_t* name) { m_windowClass = name ? name : L""; }
    void SetWindowTitle(const std::wstring& title) { m_windowTitle = title; }
    const std::wstring& GetMutexName() const { return m_mutexName; }
    const std::wstring& GetWindowClass() const { return m_windowClass; }
    std::wstring GetWindowTitle() const { return m_windowTitle; }
    HANDLE GetMutexHandle() const { return m_mutex; }
    bool GetActivate() const { return m_activate; }
    void SetActivate(bool activate) { m_activate = activate; }
    int GetWaitTimeout() const { return m_waitTimeoutMs; }
    void SetWaitTimeout(int ms) { m_waitTimeoutMs = ms; }

    // Looks for the window every 100 ms until the wait time-out has passed and raises it.
    // True when the window was found.
    bool ActivateRunning();

private:
    std::wstring m_mutexName;
    std::wstring m_windowClass;
    std::wstring m_windowTitle;
    HANDLE m_mutex = nullptr;
    bool m_activate = true;
    int m_waitTimeoutMs = 120000;
};

// The process's one guard, configured and asked by the entry point before anything else.
CSingleExe& GlobalSingleExe();

// Loads the outside crash-catcher library ("catchhelper.dll", that is libcatchhelper.so
// beside the executable) and asks its export for the interface. Nothing in the program
// creates one; a failure is kept as a text and shown in a message box on the UI thread.
class CCatchHelperDll {
public:
    using ExportFn = void* (*)();
    CCatchHelperDll() { Load(); }
    virtual ~CCatchHelperDll() = default;  // the library stays loaded
    virtual bool Release();
    virtual bool Load();
    virtual bool FreeModule();
    virtual void Clear();
    virtual void Unload();

    void* GetInterface() const { return m_interface; }
    const std::wstring& GetErrorText() const { return m_error; }

private:
    HMODULE m_module = nullptr;
    ExportFn m_export = nullptr;
    void* m_interface = nullptr;
    std::wstring m_error;
};
