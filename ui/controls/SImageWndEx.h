#pragma once
// "imgex": a picture control that can show a picture fetched from a URL.
//
// Setting "url" queues a download on the control's own task pool (one worker, so one
// download of a control runs at a time and the latest one's picture wins). The worker
// fetches the bytes over http or https (foundation's HTTP client; other schemes are
// refused) or reads a "file:///" path, decodes them into the shared holder
// (CASyncBitmap), optionally crops them to an ellipse, and posts LoadFileMessage to the
// control's host window with the control's window id (never a pointer): a control
// destroyed before its download ends is looked up by id, found gone, and never
// touched. Until a picture is there, after a failed download, or when the download is
// larger than the picture limit, the control shows its skin.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "StateUtil.h"
#include "TaskManager.h"
#include "controls/SStatic.h"
#include "core/SMsgLoop.h"

namespace SOUI {

// wParam 0, lParam the window id (SWND) of the control whose picture is ready.
constexpr UINT LoadFileMessage = 11025;

// The picture a download hands to the control, shared by the control and its tasks.
// State bit 1 is added when a load finished.
class CASyncBitmap : public CStateUtil {
public:
    enum { kLoaded = 1 };
    enum Shape { kCircle = 0, kNone = 1 };

    // Disabling drops the picture at once.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled.load() != 0; }
    void SetShape(int shape) { m_shape.store(shape); }
    int GetShape() const { return m_shape.load(); }
    // On a worker thread: decode a file or bytes into the picture (cropped to an
    // ellipse for the circle shape). A disabled holder loads nothing and answers
    // whether it still has a picture; a failed decoding leaves no picture.
    bool LoadFromFile(const std::wstring& path);
    bool LoadFromBytes(const void* data, size_t len);
    // The current picture with a reference for the caller (null when none or disabled).
    IBitmap* AcquirePicture();

    void SetState(std::int32_t value) override;
    void AddState(std::int32_t bits) override;
    void RemoveState(std::int32_t bits) override;
    bool HasState(std::int32_t bits) const override;

private:
    bool Store(IBitmap* decoded);  // takes the reference of decoded

    mutable std::mutex m_mutex;
    std::atomic<int> m_enabled{1};
    CAutoRefPtr<IBitmap> m_picture;
    std::atomic<int> m_shape{kNone};
};

// One download; held by the pool.
class CLoadFile : public ITask {
public:
    CLoadFile() = default;
    ~CLoadFile() override = default;
    bool Run() override;
    bool Stop() override;
    // One attempt.
    virtual bool LoadOnce();

    std::wstring url;
    std::atomic<int> stop{0};
    HWND host = nullptr;
    std::shared_ptr<CASyncBitmap> holder;
    SWND owner = 0;  // the control, by window id
    int connectTimeout = 3000, sendTimeout = 3000, recvTimeout = 3000;
    int attempts = 3;
    size_t maxBytes = 0;

private:
    bool Stopped() const { return stop.load() != 0; }
};

class SImageWndEx : public SImageWnd, public IMessageFilter {
    SOUI_CLASS_NAME(SImageWndEx, SImageWnd, L"imgex")
public:
    // The largest picture download the control accepts.
    static constexpr size_t kMaxPictureBytes = 16u * 1024u * 1024u;

    SImageWndEx();
    ~SImageWndEx() override;

    void SetUrl(const SStringW& url);
    SStringW GetUrl() const { return m_strUrl; }
    void SetDownloadThreads(int n);
    // Whether a downloaded picture is held now.
    bool HasPicture() const;
    // How many finished downloads this control was told of (LoadFileMessage).
    int LoadedCount() const { return m_nLoaded; }
    void OnScaleChanged(int scale) override;
    // Takes LoadFileMessage for this control from the loop (hosts need not route it).
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // For hosts that receive LoadFileMessage: hands it to the control it names, when
    // that control still exists. Answers whether one took it.
    static BOOL DeliverLoadFileMessage(LPARAM lParam);

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"url", OnAttrUrl)
        ATTR_INT(L"url_toconn", m_nConnectTimeout, FALSE)
        ATTR_INT(L"url_tosend", m_nSendTimeout, FALSE)
        ATTR_INT(L"url_torecv", m_nRecvTimeout, FALSE)
        ATTR_INT(L"url_retries", m_nAttempts, FALSE)
        ATTR_CUSTOM(L"url_changeLoad", OnAttrChangeLoad)
        ATTR_BOOL(L"keepSkinRatio", m_bKeepSkinRatio, TRUE)
        ATTR_BOOL(L"wndShapeChange", m_bWndShapeChange, TRUE)
        ATTR_CUSTOM(L"filter", OnAttrFilter)
        ATTR_CUSTOM(L"shape", OnAttrShape)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnPaint)
        MESSAGE_HANDLER_EX(LoadFileMessage, OnLoadFileMessage)
        MSG_WM_DESTROY(OnDestroy)
    SOUI_MSG_MAP_END()
    void OnPaint(IRenderTarget* rt);
    LRESULT OnLoadFileMessage(UINT, WPARAM, LPARAM);
    void OnDestroy();
    HRESULT OnAttrUrl(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrChangeLoad(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrFilter(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrShape(const SStringW& v, BOOL bLoading);
    void WatchLoop(bool on);

    bool m_bKeepSkinRatio = false;
    bool m_bWndShapeChange = false;
    std::shared_ptr<CASyncBitmap> m_holder;
    std::unique_ptr<CTaskManager> m_pool;
    SStringW m_strUrl;
    int m_nShape = CASyncBitmap::kNone;
    bool m_bChangeLoad = false;
    int m_nConnectTimeout = 30000, m_nSendTimeout = 30000, m_nRecvTimeout = 30000;
    int m_nAttempts = 3;
    int m_nFilter = kHigh_FilterLevel;
    bool m_watching = false;
    int m_nLoaded = 0;
};

}  // namespace SOUI
