// Entry point of the loadable render component (libsoui-render-cairo.so).
#include "soui/render/RenderApi.h"

extern "C" __attribute__((visibility("default"))) BOOL SCreateInstance(SOUI::IObjRef** ppObj)
{
    if (!ppObj)
        return FALSE;
    SOUI::IRenderFactory* f = nullptr;
    if (!SOUI::CreateRenderFactory_Cairo(&f))
        return FALSE;
    *ppObj = f;
    return TRUE;
}
