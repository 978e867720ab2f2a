#pragma once
// Icons: square or rectangular pictures of premultiplied ARGB32 pixels (cairo's
// format), made from pixels and freed with DestroyIcon. The hot spot is the centre,
// as for Windows icons.
#include "win32/Types.h"

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
};

// Copies w x h pixels (stride w x 4); null for a non-positive size or null pixels.
HICON CreateIconFromPixels(int w, int h, const void* pixels);
BOOL DestroyIcon(HICON icon);
BOOL GetIconInfo(HICON icon, ICONINFO* info);
// The size and the pixels of an icon (owned by it); FALSE / null for no icon.
BOOL GetIconSize(HICON icon, SIZE* size);
const void* GetIconPixels(HICON icon);
