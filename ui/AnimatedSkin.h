#pragma once
// Animated pictures:
//   SSkinAni    ("skinani") the frames of an animated skin, each a bitmap with a delay in
//               hundredths of a second; drawing with a state makes it the active frame
//   SSkinGif    ("gif") an animated skin whose frames come from a GIF (src="gif:name" or
//               "TYPE:name" of the resources, or a file)
//   SGifPlayer  ("gifplayer") a window that steps through an animated skin's frames on
//               its host's 10 ms timeline while it is visible
#include <vector>

#include "core/SSkin.h"
#include "window/SWindow.h"

class SSkinAni : public SOUI::SSkinObjBase {
    SOUI_CLASS_NAME(SSkinAni, SOUI::SSkinObjBase, L"skinani")
public:
    struct Frame {
        SOUI::CAutoRefPtr<SOUI::IBitmap> bmp;
        int delay = 0;  // hundredths of a second
    };

    virtual int LoadFromFile(LPCWSTR path) { return 0; }
    virtual int LoadFromMemory(const void* data, size_t len) { return 0; }

    void DrawByIndex(SOUI::IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha = 0xFF) override;
    SIZE GetSkinSize() const override;
    int GetStates() const override { return static_cast<int>(m_frames.size()); }
    SOUI::ISkinObj* Scale(int scale) const override;

    void SelectActiveFrame(int i);
    int ActiveFrame() const { return m_active; }
    // -1 with fewer than 2 frames or an active frame out of range, else its delay.
    int GetFrameDelay() const;

protected:
    // Decodes every frame of a picture through the render factory's image decoder.
    int SetFramesFrom(const void* data, size_t len);
    // A copy of class T at another scale, sharing the frames.
    template <class T>
    SOUI::ISkinObj* ScaledCopy(int scale) const
    {
        auto* copy = new T;
        CopyBaseTo(copy, scale);
        copy->m_frames = m_frames;
        copy->m_active = m_active;
        return copy;
    }

    std::vector<Frame> m_frames;
    int m_active = 0;
};

class SSkinGif : public SSkinAni {
    SOUI_CLASS_NAME(SSkinGif, SSkinAni, L"gif")
public:
    int LoadFromFile(LPCWSTR path) override;
    int LoadFromMemory(const void* data, size_t len) override;
    SOUI::ISkinObj* Scale(int scale) const override;

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"src", OnAttrSrc)
    SOUI_ATTRS_END()

protected:
    HRESULT OnAttrSrc(const SOUI::SStringW& value, BOOL bLoading);
};

class SGifPlayer : public SOUI::SWindow {
    SOUI_CLASS_NAME(SGifPlayer, SOUI::SWindow, L"gifplayer")
public:
    ~SGifPlayer() override;
    void OnNextFrame() override;
    SOUI::CSize GetDesiredSize(int nParentWid, int nParentHei) override;
    // Plays a picture file; false when it cannot be read.
    bool PlayGifFile(LPCWSTR path) { return PlayFile(L"gif", path); }
    bool PlayAPNGFile(LPCWSTR path) { return PlayFile(L"apng", path); }
    int FrameIndex() const { return m_frame; }
    int TimeLeft() const { return m_timeLeft; }
    bool OnTimeline() const { return m_onTimeline; }
    SSkinAni* GetAniSkin() const { return m_skin; }

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"skin", OnAttrGifSkin)
    SOUI_ATTRS_END()

    // -10 without frames or with the active frame out of range; 90 for a delay of 0;
    // else the delay in milliseconds.
    static int FrameInterval(const SSkinAni* skin);

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_PAINT_EX(OnGifPaint)
        MSG_WM_SHOWWINDOW(OnGifShow)
        MSG_WM_DESTROY(OnGifDestroy)
    SOUI_MSG_MAP_END()
    void OnGifPaint(SOUI::IRenderTarget* rt);
    void OnGifShow(BOOL bShow, UINT status);
    void OnGifDestroy();
    HRESULT OnAttrGifSkin(const SOUI::SStringW& value, BOOL bLoading);
    bool PlayFile(LPCWSTR tag, LPCWSTR path);
    void JoinTimeline();
    void LeaveTimeline();

    SOUI::CAutoRefPtr<SSkinAni> m_skin;
    int m_frame = 0;
    int m_timeLeft = 0;
    bool m_onTimeline = false;
};
