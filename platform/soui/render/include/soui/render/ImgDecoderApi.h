#pragma once
// The toolkit's image-decoder interface: a factory makes IImgX objects, which decode
// a picture (PNG, JPEG, GIF, whatever the decoder reads) into frames of premultiplied
// 32-bit pixels (B, G, R, A in memory order), each with its display delay.
#include <cstddef>

#include "soui/render/SObjRef.h"
#include "win32/Types.h"

namespace SOUI {

struct IImgFrame {
    virtual BOOL GetSize(UINT* pWid, UINT* pHei) const = 0;
    // w * h premultiplied pixels, stride w * 4; valid as long as the IImgX lives.
    virtual const void* GetPixels() const = 0;
    // Delay before the next frame in hundredths of a second, as the picture stores it
    // (0 when the picture gives none).
    virtual int GetDelay() const = 0;

protected:
    virtual ~IImgFrame() = default;
};

struct IImgX : IObjRef {
    // Decode; the answer is the frame count, 0 when the data is not a picture this
    // decoder reads (the object is then empty).
    virtual int LoadFromMemory(LPCVOID pBuf, size_t bufLen) = 0;
    virtual int LoadFromFile(LPCWSTR pszFileName) = 0;
    virtual int LoadFromFileA(LPCSTR pszFileName) = 0;  // UTF-8 path
    virtual UINT GetFrameCount() const = 0;
    virtual IImgFrame* GetFrame(UINT iFrame) = 0;  // null when out of range; owned by the IImgX
};

struct IImgDecoderFactory : IObjRef {
    virtual BOOL CreateImgX(IImgX** ppImgDecoder) = 0;
    virtual LPCWSTR GetDescription() const = 0;
};

// The gdk-pixbuf image decoder built into this library (the loadable component hands
// out the same).
BOOL CreateImgDecoderFactory_Pixbuf(IImgDecoderFactory** ppFactory);

}  // namespace SOUI
