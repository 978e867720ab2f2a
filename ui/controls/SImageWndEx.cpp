/*
 * Fetches a picture on a worker thread and paints it over the control's skin. SetUrl copies the
 * settings into a CLoadFile task; the worker stores the decoded picture in the shared holder and
 * posts a message, which PreTranslateMessage passes to the control so that it repaints. The holder
 * is where the two threads meet: its picture and state bits change under its mutex, while its
 * enabled flag and shape are atomic. On destruction the control leaves the message loop and then
 * stops its pool.
 */
#include "controls/SImageWndEx.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "CurlHttp.h"
#include "PictureHelpers.h"
#include "TextUtil.h"
#include "core/SApplication.h"
#include "soui/render/RenderApi.h"

namespace SOUI {

namespace {
// Numbers the downloads of every control; the decimal text is the task's key.
std::atomic<unsigned int> g_downloadCounter{0};

// A query that a stopped task ends at its next block of data, so that a control going
// away does not wait for a whole picture to arrive.
class StoppableQuery : public CCurlHttpQuery {
public:
    // The flag is kept by reference, so its owner must outlive the query. LoadOnce meets this by
    // making the query a local of the task that owns the flag.
    StoppableQuery(const char* url, int connectMs, int totalMs, const std::atomic<int>& stop)
        : CCurlHttpQuery(url, connectMs, totalMs), m_stop(stop) {}
    std::size_t onWrite(const char* data, std::size_t size, std::size_t count) override
    {
        if (m_stop.load() != 0) return 0;  // the library ends the transfer with an error
        return CCurlHttpQuery::onWrite(data, size, count);
    }

private:
    const std::atomic<int>& m_stop;
};
}  // namespace

// ---- CASyncBitmap -------------------------------------------------------------------------

void CASyncBitmap::SetEnabled(bool enabled)
{
    // The flag changes before the picture is dropped. A load already under way may still store its
    // result afterwards, but AcquirePicture tests the flag too and hands out nothing while
    // disabled.
    m_enabled.store(enabled ? 1 : 0);
    if (!enabled) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_picture = nullptr;
    }
}

// Cropping is done before the mutex is taken, so the UI thread waits only for the final
// assignment. The loaders have already dropped the old picture, so a false return here leaves the
// holder empty.
bool CASyncBitmap::Store(IBitmap* decoded)
{
    CAutoRefPtr<IBitmap> pic;
    pic.Attach(decoded);
    if (!pic) return false;
    if (GetShape() == kCircle) {
        PictureBitmapPtr flat = RenderBitmapToGdiplus(pic.Detach());
        PictureBitmapPtr round = MakeRoundBitmap(flat.get());
        pic.Attach(GdiplusToRenderBitmap(round.get()));
        if (!pic) return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_picture = pic;
    return true;
}

bool CASyncBitmap::LoadFromFile(const std::wstring& path)
{
    // A disabled holder leaves the file unread and only reports on the picture it has.
    if (!IsEnabled()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_picture != nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_picture = nullptr;
    }
    std::ifstream in(WideToUtf8(path), std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return false;
    return Store(RenderBitmapFromBytes(bytes.data(), bytes.size()));
}

bool CASyncBitmap::LoadFromBytes(const void* data, size_t len)
{
    if (!IsEnabled()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_picture != nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_picture = nullptr;
    }
    if (!data || len == 0) return false;
    return Store(RenderBitmapFromBytes(data, len));
}

IBitmap* CASyncBitmap::AcquirePicture()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsEnabled() || !m_picture) return nullptr;
    // The reference is added under the lock; otherwise the worker could replace and free the
    // picture before the caller owned it.
    m_picture->AddRef();
    return m_picture;
}

// The state bits are set by the worker and read by the UI thread: under the mutex.
void CASyncBitmap::SetState(std::int32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CStateUtil::SetState(value);
}
void CASyncBitmap::AddState(std::int32_t bits)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CStateUtil::AddState(bits);
}
void CASyncBitmap::RemoveState(std::int32_t bits)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CStateUtil::RemoveState(bits);
}
bool CASyncBitmap::HasState(std::int32_t bits) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return CStateUtil::HasState(bits);
}

// ---- CLoadFile ----------------------------------------------------------------------------

bool CLoadFile::Run()
{
    // Retries follow one another without a pause, and the stop flag is checked before each. With
    // attempts at 0 or less nothing is loaded and no message is posted.
    for (int i = 0; i < attempts && !Stopped(); ++i)
        if (LoadOnce()) return true;
    return false;
}

bool CLoadFile::Stop()
{
    stop.store(1);
    return true;
}

bool CLoadFile::LoadOnce()
{
    bool ok = false;
    static const std::wstring kFileScheme = L"file:///";
    const bool isFile = url.size() >= kFileScheme.size() &&
                        std::equal(kFileScheme.begin(), kFileScheme.end(), url.begin(),
                                   [](wchar_t a, wchar_t b) { return a == static_cast<wchar_t>(towlower(b)); });
    if (isFile) {
        // Only the exact lower-case prefix is removed; the rest is the path. The path
        // keeps its leading "/" (file:///tmp/x -> /tmp/x).
        std::wstring path = url;
        for (size_t at; (at = path.find(kFileScheme)) != std::wstring::npos;) path.erase(at, kFileScheme.size() - 1);
        ok = holder->LoadFromFile(path);
    } else {
        // recvTimeout is passed as the query's totalMs, so it bounds the whole transfer and not a
        // single wait for data.
        StoppableQuery query(WideToUtf8(url).c_str(), connectTimeout, recvTimeout, stop);
        // A maxBytes of 0 leaves the query's own limit in place.
        if (maxBytes) query.setMaxResponse(maxBytes);
        // An error page is not a picture: only a 2xx answer is decoded.
        if (query.perform() && !Stopped() && query.getResponseCode() / 100 == 2)
            ok = holder->LoadFromBytes(query.getResponse(), query.getResponseSize()) && !Stopped();
        else if (!Stopped())
            holder->LoadFromBytes(nullptr, 0);  // the previous picture goes: only the skin shows
    }
    // A failed attempt posts nothing, which leaves Run free to try again. A stop that arrives
    // during decoding also ends here, even though the picture may already be in the holder.
    if (!ok) return false;
    holder->AddState(CASyncBitmap::kLoaded);
    // The picture is in the holder before the message goes out, so the repaint finds it. Posting
    // does not make the worker wait for the UI thread.
    if (!Stopped() && host && ::IsWindow(host)) ::PostMessageW(host, LoadFileMessage, 0, static_cast<LPARAM>(owner));
    return true;
}

// ---- SImageWndEx --------------------------------------------------------------------------

SImageWndEx::SImageWndEx() : m_holder(std::make_shared<CASyncBitmap>()), m_pool(std::make_unique<CTaskManager>(1))
{
    m_pool->Counter().SetMaximum(1);
}

SImageWndEx::~SImageWndEx()
{
    // The loop holds a plain pointer to this control, so the filter must be gone before the object
    // is. After OnDestroy has removed it, this call does nothing.
    WatchLoop(false);
    if (m_pool) m_pool->StopAll(true);
}

void SImageWndEx::OnDestroy()
{
    WatchLoop(false);
    if (m_pool) m_pool->StopAll(true);
    // Marked as not handled so that the base class also gets the destroy message.
    SetMsgHandled(FALSE);
}

void SImageWndEx::WatchLoop(bool on)
{
    if (on == m_watching) return;
    SMessageLoop* loop = GetContainer() ? GetContainer()->GetMsgLoop() : nullptr;
    // m_watching stays false when there is no loop yet, so the next SetUrl tries again.
    if (!loop) return;
    if (on) loop->AddMessageFilter(this);
    else loop->RemoveMessageFilter(this);
    m_watching = on;
}

// Values below 1 become 1. With more than one download at a time, the last to finish sets the
// picture, which need not be the last one requested.
void SImageWndEx::SetDownloadThreads(int n) { m_pool->Counter().SetMaximum(std::max(1, n)); }

bool SImageWndEx::HasPicture() const
{
    CAutoRefPtr<IBitmap> pic;
    // Attach takes over the reference from AcquirePicture, so it is released on return.
    pic.Attach(m_holder->AcquirePicture());
    return pic != nullptr;
}

// The settings are copied into the task here, so timeouts, attempts or a shape set later count
// only from the next call. The same URL is fetched again unless m_bChangeLoad is set.
void SImageWndEx::SetUrl(const SStringW& url)
{
    if (m_bChangeLoad && url == m_strUrl) return;
    // An empty URL disables the holder, which removes the current picture at once.
    m_holder->SetEnabled(!url.IsEmpty());
    m_holder->SetShape(m_nShape);
    m_strUrl = url;
    auto task = std::make_shared<CLoadFile>();
    task->url = url.c_str();
    task->host = GetHostHwnd();
    task->holder = m_holder;
    task->owner = GetSwnd();
    task->connectTimeout = m_nConnectTimeout;
    task->sendTimeout = m_nSendTimeout;
    task->recvTimeout = m_nRecvTimeout;
    task->attempts = m_nAttempts;
    task->maxBytes = kMaxPictureBytes;
    // The largest 32-bit number has 10 digits, so it fits with its terminator.
    wchar_t key[16];
    std::swprintf(key, 16, L"%u", g_downloadCounter.fetch_add(1));
    WatchLoop(true);
    m_pool->AddTask(key, task);
}

HRESULT SImageWndEx::OnAttrUrl(const SStringW& v, BOOL)
{
    SetUrl(v);
    return S_OK;
}

HRESULT SImageWndEx::OnAttrChangeLoad(const SStringW& v, BOOL)
{
    // A value that does not parse counts as 0 and turns the option off.
    int n = 0;
    if (!AttrParse::Int(v, n)) n = 0;
    m_bChangeLoad = n != 0;
    return S_OK;
}

HRESULT SImageWndEx::OnAttrFilter(const SStringW& v, BOOL)
{
    // Names must match exactly, including case; an unknown one fails and keeps the previous
    // filter. The filter is read at each paint, so it needs no new download.
    if (v == L"none") m_nFilter = kNone_FilterLevel;
    else if (v == L"low") m_nFilter = kLow_FilterLevel;
    else if (v == L"medium") m_nFilter = kMedium_FilterLevel;
    else if (v == L"high") m_nFilter = kHigh_FilterLevel;
    else return E_FAIL;
    return S_OK;
}

HRESULT SImageWndEx::OnAttrShape(const SStringW& v, BOOL)
{
    if (v == L"none") m_nShape = CASyncBitmap::kNone;
    else if (v == L"circle") m_nShape = CASyncBitmap::kCircle;
    else return E_FAIL;
    return S_OK;
}

void SImageWndEx::OnScaleChanged(int scale)
{
    SImageWnd::OnScaleChanged(scale);
    // Fetches the picture again at the new scale, except with m_bChangeLoad, where the unchanged
    // URL makes SetUrl return at once.
    SetUrl(m_strUrl);
}

LRESULT SImageWndEx::OnLoadFileMessage(UINT, WPARAM, LPARAM)
{
    ++m_nLoaded;
    Invalidate();
    return 0;
}

BOOL SImageWndEx::PreTranslateMessage(MSG* pMsg)
{
    // Several of these controls can share one host window, so the id in lParam decides. FALSE lets
    // the message travel on to the filter of the right control; TRUE keeps it from the host's
    // window procedure.
    if (pMsg->message != LoadFileMessage || pMsg->hwnd != GetHostHwnd() || static_cast<SWND>(pMsg->lParam) != GetSwnd())
        return FALSE;
    SendSwndMessage(LoadFileMessage, pMsg->wParam, pMsg->lParam);
    return TRUE;
}

BOOL SImageWndEx::DeliverLoadFileMessage(LPARAM lParam)
{
    SWindow* wnd = SWindow::GetWindowFromSwnd(static_cast<SWND>(lParam));
    // The class is checked as well as the id, so a window of another class is not sent this
    // message.
    if (!wnd || !wnd->IsClass(SImageWndEx::GetClassName())) return FALSE;
    wnd->SendSwndMessage(LoadFileMessage, 0, lParam);
    return TRUE;
}

void SImageWndEx::OnPaint(IRenderTarget* rt)
{
    const CRect rc = GetWindowRect();
    bool clipped = false;
    if (m_bWndShapeChange && m_nShape == CASyncBitmap::kCircle) {
        CAutoRefPtr<IRegion> rgn;
        if (rt->GetRenderFactory()->CreateRegion(&rgn)) {
            rgn->CombineRect(&rc, RGN_COPY);
            rgn->CombineEllipse(&rc, RGN_AND);
            // Remembers whether the clip was really pushed, so that PopClip at the end stays
            // balanced.
            clipped = rt->PushClipRegion(rgn) != FALSE;
        }
    }
    if (m_bKeepSkinRatio && m_pSkin) {
        const SIZE skin = m_pSkin->GetSkinSize();
        const CRect client = GetClientRect();
        const int w = client.Width(), h = client.Height();
        int width = skin.cx, height = skin.cy;
        // Only a skin too large for the client area is shrunk, first to its width and then, if
        // still too tall, to its height. In an area of 100 by 80, a skin of 200 by 100 becomes 100
        // by 50 at y offset 15; one of 100 by 200 becomes 40 by 80 at x offset 30. The test for
        // positive sizes also prevents a division by zero.
        if (skin.cx > 0 && skin.cy > 0 && (skin.cx > w || skin.cy > h)) {
            const float ratio = static_cast<float>(skin.cx) / static_cast<float>(skin.cy);
            width = w;
            height = static_cast<int>(w / ratio);
            if (height > h) {
                height = h;
                width = static_cast<int>(h * ratio);
            }
        }
        // A skin that fits both ways is drawn at its own size, centred.
        const int x = client.left + (w - width) / 2, y = client.top + (h - height) / 2;
        const CRect dst(x, y, x + width, y + height);
        m_pSkin->DrawByIndex(rt, &dst, m_iIcon);
    } else {
        SImageWnd::OnPaint(rt);
    }
    // Holding a reference for the whole drawing keeps the picture alive if the worker replaces it
    // meanwhile.
    CAutoRefPtr<IBitmap> pic;
    pic.Attach(m_holder->AcquirePicture());
    if (pic) {
        // With an m_iTile other than 0, 1 or 2 the mode stays -1 and the picture is not drawn.
        // Otherwise the mode goes in the low word and the filter in the high word.
        int mode = -1;
        if (m_iTile == 0) mode = EM_STRETCH;
        else if (m_iTile == 1) mode = EM_NULL;
        else if (m_iTile == 2) mode = EM_TILE;
        if (mode >= 0) rt->DrawBitmapEx(&rc, pic, nullptr, MAKELONG(mode, m_nFilter), 255);
    }
    if (clipped) rt->PopClip();
}

}  // namespace SOUI
