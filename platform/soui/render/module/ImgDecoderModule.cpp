// Entry point of the loadable image-decoder component (libsoui-imgdecoder-gdkpixbuf.so).
#include "soui/render/ImgDecoderApi.h"

extern "C" __attribute__((visibility("default"))) BOOL SCreateInstance(SOUI::IObjRef** ppObj)
{
    if (!ppObj)
        return FALSE;
    SOUI::IImgDecoderFactory* f = nullptr;
    if (!SOUI::CreateImgDecoderFactory_Pixbuf(&f))
        return FALSE;
    *ppObj = f;
    return TRUE;
}
