#pragma once
// The main window, the application's only top-level window:
//   SViewMain    loads "LAYOUT:XML_MAINWND", finds its controls and owns the four part
//                handlers (caption, bottom bar, audio and video options); keeps the mode
//                buttons, the start button, the counter and the visible part in step
//                with the controller
//   SDlgMain     the window the controller creates: commands, the 400 ms task-list
//                refresh, the pool-idle message and dropped files
//   CDropTarget  the drop target of the welcome field and the task list
// UI thread only.
#include <atomic>

#include "DlgBase.h"
#include "win32/Drop.h"

namespace SOUI {
class SMCListViewEx;
}  // namespace SOUI
class SCtrlPart;
class SPartCaption;
class SPartBottom;
class SPartOptionAudio;
class SPartOptionVideo;
class CAdtrFileList;
class CFileArg;
class CMgrTasksProcess;

inline constexpr UINT_PTR TaskListRefreshTimer = 100;

class IFileDropHandler {
public:
    virtual void OnDropFiles(HDROP drop) = 0;
    // A drag entered or moves over a target (true) or left it (false); answers whether
    // a drop would be taken.
    virtual bool OnDragHover(bool hovering) = 0;

protected:
    ~IFileDropHandler() = default;
};

class SViewMain : public SDlgBaseWnd {
public:
    SViewMain();
    ~SViewMain() override;

    void BindChildren();
    void ApplyModeTexts(CFileArg& settings);
    void UpdateTaskCounter(CAdtrFileList& adapter);
    void UpdateStartButton(CMgrTasksProcess& pool, CFileArg& settings);

    SPartCaption* CaptionHandler() const { return m_caption; }
    SPartBottom* BottomHandler() const { return m_bottom; }
    SPartOptionAudio* AudioHandler() const { return m_audio; }
    SPartOptionVideo* VideoHandler() const { return m_video; }
    SOUI::SMCListViewEx* TaskListView() const { return m_taskList; }

protected:
    SOUI::SWindow* m_taskCounter = nullptr;
    SOUI::SMCListViewEx* m_taskList = nullptr;
    SOUI::SWindow* m_dropArea = nullptr;
    SOUI::SWindow* m_clearButton = nullptr;
    SOUI::SWindow* m_startButton = nullptr;
    SOUI::SWindow* m_accompButton = nullptr;
    SOUI::SWindow* m_vocalsButton = nullptr;
    SOUI::SWindow* m_supressAccompButton = nullptr;
    SOUI::SWindow* m_supressVocalsButton = nullptr;
    SCtrlPart* m_captionPart = nullptr;
    SCtrlPart* m_bottomPart = nullptr;
    SCtrlPart* m_audioPart = nullptr;
    SCtrlPart* m_videoPart = nullptr;
    SPartCaption* m_caption = nullptr;
    SPartBottom* m_bottom = nullptr;
    SPartOptionAudio* m_audio = nullptr;
    SPartOptionVideo* m_video = nullptr;
    SOUI::SWindow* m_welcomeWnd = nullptr;
    SOUI::SWindow* m_taskWnd = nullptr;
};

class SDlgMain : public SViewMain, public IFileDropHandler {
public:
    SDlgMain() = default;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    BOOL HandleEvent(SOUI::EventArgs* pEvt);

    void OnDropFiles(HDROP drop) override;
    bool OnDragHover(bool hovering) override;

    void OnClose();
    void StartStopAll();
    void ClearList();
    void SelectMode(const SOUI::SStringW& sender);
    void OnListSelChanged();

protected:
    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override { return HandleEvent(pEvt); }
    void OnInitDialog();
    void OnSize(UINT kind);
    void OnTimer(UINT_PTR id);

    int m_initialised = 0;
};

// The drop target registered for the welcome field and the task list.
class CDropTarget : public IDropTarget {
public:
    explicit CDropTarget(IFileDropHandler* handler) : m_handler(handler) {}
    virtual ~CDropTarget() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

private:
    std::atomic<int32_t> m_refs{1};
    IFileDropHandler* m_handler;  // not owned
};

// Registers target for every window of the tree below window (leaves and inner
// windows alike) and for window itself.
void RegisterDropTargetTree(SOUI::SHostWnd* host, SOUI::SWindow* window, IDropTarget* target);
