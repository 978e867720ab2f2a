/*
 * Decodes an animated picture into bitmaps with delays and steps through them in a window. The
 * skin holds the frames and the index of the active one, while the player holds its own frame
 * number and a countdown. The host's timeline calls OnNextFrame, which counts down, moves to the
 * next frame and asks for a repaint; painting passes the frame number to the skin, which makes
 * that frame active, and FrameInterval reads the active frame's delay. The player must be on the
 * timeline for this to run, so showing, painting and changing the skin join it, and hiding and
 * destruction leave it.
 */
#include "AnimatedSkin.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/SApplication.h"
#include "soui/render/ImgDecoderApi.h"
#include "win32/Unicode.h"

using namespace SOUI;

// ---- SSkinAni -------------------------------------------------------------------------------------
void SSkinAni::SelectActiveFrame(int i)
{
    // An index out of range is ignored and a single frame stays at 0, so m_active remains a valid
    // index for DrawByIndex, which does not test it.
    if (m_frames.size() > 1 && i >= 0 && i < static_cast<int>(m_frames.size())) m_active = i;
}

int SSkinAni::GetFrameDelay() const
{
    if (m_frames.size() < 2 || m_active < 0 || m_active >= static_cast<int>(m_frames.size())) return -1;
    return m_frames[m_active].delay;
}

SIZE SSkinAni::GetSkinSize() const
{
    if (m_frames.empty() || !m_frames[0].bmp) return SIZE{0, 0};
    return m_frames[0].bmp->Size();
}

void SSkinAni::DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha)
{
    if (m_frames.empty() || !rt || !rc) return;
    // An index of -1 draws the frame that is already active.
    if (index != -1) SelectActiveFrame(index);
    IBitmap* bmp = m_frames[m_active].bmp;
    if (!bmp) return;
    // The first frame's size is the source rectangle for every frame, in line with the size the
    // skin reports for layout.
    const SIZE first = GetSkinSize();
    const RECT src{0, 0, first.cx, first.cy};
    // The caller's alpha and the skin's own are multiplied: 128 with 128 gives 128 * 128 / 255 =
    // 64.
    rt->DrawBitmapEx(rc, bmp, &src, MAKELONG(EM_STRETCH, kHigh_FilterLevel), static_cast<BYTE>(alpha * m_byAlpha / 255));
}

ISkinObj* SSkinAni::Scale(int scale) const { return ScaledCopy<SSkinAni>(scale); }

int SSkinAni::SetFramesFrom(const void* data, size_t len)
{
    // The old frames go before anything is decoded, so a failed load leaves an empty skin that
    // draws nothing.
    m_frames.clear();
    m_active = 0;
    SApplication* app = SApplication::getSingletonPtr();
    IRenderFactory* render = app ? app->GetRenderFactory() : nullptr;
    if (!render || !data || len == 0) return 0;
    CAutoRefPtr<IImgDecoderFactory> decoders(render->GetImgDecoderFactory());
    if (!decoders) CreateImgDecoderFactory_Pixbuf(&decoders);
    CAutoRefPtr<IImgX> img;
    if (!decoders || !decoders->CreateImgX(&img) || img->LoadFromMemory(data, len) <= 0) return 0;
    for (UINT i = 0; i < img->GetFrameCount(); ++i) {
        IImgFrame* f = img->GetFrame(i);
        CAutoRefPtr<IBitmap> bmp;
        // One bad frame fails the whole picture: the frames decoded so far are dropped, so part of
        // an animation is never kept.
        if (!f || !render->CreateBitmap(&bmp) || !bmp->Init2(f)) {
            m_frames.clear();
            return 0;
        }
        m_frames.push_back(Frame{bmp, f->GetDelay()});
    }
    return static_cast<int>(m_frames.size());
}

// ---- SSkinGif -------------------------------------------------------------------------------------
int SSkinGif::LoadFromMemory(const void* data, size_t len) { return SetFramesFrom(data, len); }

int SSkinGif::LoadFromFile(LPCWSTR path)
{
    if (!path) return 0;
    std::ifstream in(Utf8Encode(path, static_cast<std::size_t>(-1)), std::ios::binary);
    // A file that cannot be opened leaves the present frames alone; one that opens but does not
    // decode clears them.
    if (!in) return 0;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return SetFramesFrom(bytes.data(), bytes.size());
}

ISkinObj* SSkinGif::Scale(int scale) const { return ScaledCopy<SSkinGif>(scale); }

HRESULT SSkinGif::OnAttrSrc(const SStringW& value, BOOL)
{
    SStringW type, name;
    SplitResId(value, type, name, L"gif");
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return S_OK;
    const std::vector<char> bytes = app->GetResProviderMgr().GetRawBuffer(type.c_str(), name.c_str());
    if (!bytes.empty()) LoadFromMemory(bytes.data(), bytes.size());
    return S_OK;
}

// ---- SGifPlayer -----------------------------------------------------------------------------------
SGifPlayer::~SGifPlayer() { LeaveTimeline(); }

int SGifPlayer::FrameInterval(const SSkinAni* skin)
{
    if (!skin) return -10;
    const int delay = skin->GetFrameDelay();
    if (delay < 0) return -10;
    // Hundredths of a second become milliseconds: a delay of 7 gives 70, which is seven calls of
    // OnNextFrame.
    return delay == 0 ? 90 : delay * 10;
}

void SGifPlayer::JoinTimeline()
{
    // Can be called at any time: it does nothing when already registered, without a container, or
    // for a picture with fewer than two frames.
    if (m_onTimeline || !m_skin || m_skin->GetStates() < 2 || !GetContainer()) return;
    m_onTimeline = GetContainer()->RegisterTimelineHandler(this) != FALSE;
}

void SGifPlayer::LeaveTimeline()
{
    if (!m_onTimeline) return;
    if (GetContainer()) GetContainer()->UnregisterTimelineHandler(this);
    m_onTimeline = false;
}

void SGifPlayer::OnNextFrame()
{
    // Each call stands for 10 ms. With 70 left, the seventh call reaches 0 and changes the frame.
    m_timeLeft -= 10;
    if (m_timeLeft > 0 || !m_skin) return;
    const int count = m_skin->GetStates();
    if (count <= 0) return;
    m_frame = (m_frame + 1) % count;
    Invalidate();
    m_timeLeft = FrameInterval(m_skin);
}

CSize SGifPlayer::GetDesiredSize(int, int)
{
    if (!m_skin) return CSize(0, 0);
    const SIZE sz = m_skin->GetSkinSize();
    // The picture's size is taken as layout units and not as pixels, so the window grows with its
    // scale.
    return CSize(SLayoutSize(static_cast<float>(sz.cx), SLayoutSize::defUnit()).toPixelSize(GetScale()),
                 SLayoutSize(static_cast<float>(sz.cy), SLayoutSize::defUnit()).toPixelSize(GetScale()));
}

HRESULT SGifPlayer::OnAttrGifSkin(const SStringW& value, BOOL bLoading)
{
    ISkinObj* skin = SSkinPoolMgr::Global().GetSkin(value, GetScale());
    if (!skin) return E_FAIL;
    if (!skin->IsClass(SSkinAni::GetClassName())) return S_FALSE;  // a still picture: no animation
    // Leaves with the old skin still set; JoinTimeline then decides afresh, since the new one may
    // have a single frame.
    LeaveTimeline();
    m_skin = static_cast<SSkinAni*>(skin);
    // While the layout is loading, only the skin is stored; being shown or first painted starts
    // the playing.
    if (!bLoading) {
        m_frame = 0;
        m_timeLeft = FrameInterval(m_skin);
        if (IsVisible(TRUE)) JoinTimeline();
    }
    return S_OK;
}

bool SGifPlayer::PlayFile(LPCWSTR tag, LPCWSTR path)
{
    SApplication* app = SApplication::getSingletonPtr();
    CAutoRefPtr<ISkinObj> obj;
    if (app) obj.Attach(app->CreateSkinByName(tag));
    if (!obj || !obj->IsClass(SSkinAni::GetClassName())) return false;
    auto* ani = static_cast<SSkinAni*>(obj.get());
    // The file is decoded into a new skin first, so a failure leaves the picture that is playing
    // untouched.
    if (ani->LoadFromFile(path) <= 0) return false;
    LeaveTimeline();
    m_skin = ani;
    m_frame = 0;
    m_timeLeft = FrameInterval(m_skin);
    // Only a size that follows the content can change with the new picture, so a fixed size needs
    // no new layout.
    if (GetLayoutParam()->IsWrapContent(Horz) || GetLayoutParam()->IsWrapContent(Vert)) {
        if (SWindow* parent = GetParent()) parent->RequestRelayout();
    }
    if (IsVisible(TRUE)) JoinTimeline();
    Invalidate();
    return true;
}

void SGifPlayer::OnGifPaint(IRenderTarget* rt)
{
    SWindow::OnPaint(rt);
    if (!m_skin) return;
    const CRect rc = GetWindowRect();
    m_skin->DrawByIndex(rt, &rc, m_frame);
    // A player that became visible with its host (no show message of its own) starts here.
    if (!m_onTimeline) {
        JoinTimeline();
        // A countdown that has time left is kept, so joining again does not lengthen the current
        // frame.
        if (m_onTimeline && m_timeLeft <= 0) m_timeLeft = FrameInterval(m_skin);
    }
}

void SGifPlayer::OnGifShow(BOOL bShow, UINT status)
{
    SWindow::OnShowWindow(bShow, status);
    if (!bShow) {
        LeaveTimeline();
    } else if (m_skin && m_skin->GetStates() > 1) {
        JoinTimeline();
        m_timeLeft = FrameInterval(m_skin);
    }
}

void SGifPlayer::OnGifDestroy()
{
    LeaveTimeline();
    // Marked as not handled so that the base class still does its own work for the message.
    SetMsgHandled(FALSE);
}
