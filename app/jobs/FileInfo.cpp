/*
 * Fills a file item from its path and, once probed, from its media record, and formats its size
 * and duration as text.
 */
#include "jobs/FileInfo.h"

#include <cmath>

#include "PathUtil.h"
#include "TextUtil.h"

namespace {

// Starts at 1, so the first item gets key 1 and 0 stays the unset value.
std::atomic<uint64_t> g_nextKey{1};

}  // namespace

CFileInfo::CFileInfo(const std::wstring& sourcePath)
    : key(g_nextKey.fetch_add(1)), path(sourcePath), percent(std::make_shared<std::atomic<int32_t>>(0))
{
    const std::wstring extension = GetPathExtension(sourcePath);
    fileName = GetPathTitle(sourcePath) + L"." + extension;
    // An unlisted extension leaves the format at id 97.
    format = FindFormatByExtension(extension);
    folder = GetPathFolder(sourcePath);
    size = GetFileSizeByPath(sourcePath);
}

void CFileInfo::SetMediaInfo(const MCMedia* m)
{
    if (!m) return;
    duration = m->duration;
    tags.SetGenre(m->tagSet.GetGenre(L""));
    tags.SetAlbum(m->tagSet.GetAlbum(L""));
    tags.SetArtist(m->tagSet.GetArtist(L""));
    tags.SetDate(m->tagSet.GetDate(L""));
    tags.SetTitle(m->tagSet.GetTitle(L""));
}

std::wstring CFileInfo::GetSizeText() const
{
    const double bytes = static_cast<double>(size);
    // The limit itself still counts as KB: 1048576 bytes show as "1024.00KB", 1572864 as "1.50MB".
    if (size <= 1048576) return FormatWString(L"%.2lf%s", bytes / 1024.0, L"KB");
    return FormatWString(L"%.2lf%s", bytes / 1048576.0, L"MB");
}

std::wstring CFileInfo::GetDurationText() const
{
    // A record that was never probed carries -1; it shows as zero rather than as the
    // 4294967295 seconds its unsigned conversion would give.
    const double whole = std::floor(duration);
    // The range test precedes the cast because converting an out-of-range double is undefined; NaN
    // fails it too. 3725.9 gives 3725 and "01:02:05".
    const uint32_t s = whole > 0 && whole < 4294967296.0 ? static_cast<uint32_t>(whole) : 0;
    return FormatWString(L"%02u:%02u:%02u", s / 3600, (s / 60) % 60, s % 60);
}
