/*
 * Keeps icons as heap objects that hold a size and four bytes per pixel. CreateIconFromPixels
 * copies the caller's pixels, the getters read them back, and DestroyIcon frees them, which also
 * ends the life of the pointer GetIconPixels gave out.
 */
#include "win32/Icon.h"

#include <cstring>
#include <vector>

struct HICON__ {
    int width;
    int height;
    std::vector<unsigned char> pixels;
};

HICON CreateIconFromPixels(int w, int h, const void* pixels)
{
    // The limit of 4096 a side caps the copy at 4096 * 4096 * 4 bytes, 64 MiB.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || !pixels) return nullptr;
    auto* icon = new HICON__{w, h, {}};
    icon->pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    std::memcpy(icon->pixels.data(), pixels, icon->pixels.size());
    return icon;
}

BOOL DestroyIcon(HICON icon)
{
    if (!icon) return FALSE;
    delete icon;
    return TRUE;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info)
{
    if (!icon || !info) return FALSE;
    info->fIcon = TRUE;
    info->xHotspot = static_cast<DWORD>(icon->width / 2);
    info->yHotspot = static_cast<DWORD>(icon->height / 2);
    return TRUE;
}

BOOL GetIconSize(HICON icon, SIZE* size)
{
    if (!icon || !size) return FALSE;
    *size = SIZE{icon->width, icon->height};
    return TRUE;
}

const void* GetIconPixels(HICON icon) { return icon ? icon->pixels.data() : nullptr; }
