#include "jobs/ProcessPool.h"

#include <thread>

#include "AppFolders.h"
#include "PathUtil.h"
#include "TextUtil.h"
#include "formats/FormatTable.h"
#include "jobs/TaskAudioProcess.h"

namespace {

const wchar_t* const kNoOutputName = L"无法在输出文件夹中创建文件，请在设置中选择其他输出文件夹";

constexpr size_t kNameBytes = 255;

// Pictures above 720p take an encoder several hundred megabytes (look-ahead and
// reference frames at the output size): two such jobs at once would need well over a
// gigabyte, so a batch that writes them runs one job at a time.
constexpr int64_t kLargePicturePixels = 1280 * 720;

bool WritesLargePictures(const CFileInfo& item, CFileArg& settings)
{
    if (!IsVideoMode(settings.outputMode)) return false;
    const OutputOptions& options = settings.GetCurrentOptions();
    const int64_t width = options.width > 0 ? options.width : item.media.video.width;
    const int64_t height = options.height > 0 ? options.height : item.media.video.height;
    return width * height > kLargePicturePixels;
}
constexpr size_t kCounterBytes = 12;  // "(2147483646)"

std::wstring Reserve(const std::wstring& folder, const std::wstring& title, const std::wstring& tail)
{
    if (folder.empty()) return std::wstring();
    CreateDirectoryTree(folder);
    return MakeUniqueFileName(folder + FitFileTitle(title, tail) + tail);
}

}  // namespace

CMgrTasksProcess::CMgrTasksProcess() { Counter().SetMaximum(JobPoolWorkers(std::thread::hardware_concurrency())); }

std::wstring FitFileTitle(const std::wstring& title, const std::wstring& tail)
{
    const size_t tailBytes = WideToUtf8(tail).size();
    std::string bytes = WideToUtf8(title);
    if (bytes.size() + tailBytes <= kNameBytes) return title;
    const size_t room = kNameBytes > tailBytes + kCounterBytes ? kNameBytes - tailBytes - kCounterBytes : 0;
    size_t cut = std::min(room, bytes.size());
    // Back up over continuation bytes so that no character is split.
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    return Utf8ToWide(bytes.substr(0, cut));
}

std::wstring BuildOutputPath(const std::wstring& sourcePath, CFileArg& settings, std::wstring* error)
{
    const OutputOptions& options = settings.GetCurrentOptions();
    const FormatInfo format = FindFormatById(options.formatId);
    auto suffix = ModeSuffixes.find(settings.outputMode);
    const std::wstring tail =
        (suffix == ModeSuffixes.end() ? std::wstring() : suffix->second) + L"." + format.extension;
    const std::wstring title = GetPathTitle(sourcePath);
    std::wstring path = Reserve(options.GetOutputFolder(sourcePath), title, tail);
    if (path.empty() && options.keepSourceFolder) path = Reserve(options.customFolder, title, tail);
    if (path.empty() && error) *error = kNoOutputName;
    return path;
}

void QueueProcessTasks(CMgrTasksProcess& pool, const std::vector<std::shared_ptr<CFileInfo>>& items,
                       CFileArg& settings, const ControllerCallback& statusCallback)
{
    // A new batch starts with the pool's usual number of workers; an item that writes
    // large pictures lowers it to one.
    pool.Counter().SetMaximum(JobPoolWorkers(std::thread::hardware_concurrency()));
    for (const auto& item : items) QueueProcessTask(pool, item, settings, statusCallback);
}

void QueueProcessTask(CMgrTasksProcess& pool, const std::shared_ptr<CFileInfo>& item, CFileArg& settings,
                      const ControllerCallback& statusCallback)
{
    if (!item) return;
    // A source still in the pool keeps its task: nothing changes, no name is reserved.
    if (pool.HasTask(item->path)) return;
    std::wstring error;
    const std::wstring output = BuildOutputPath(item->path, settings, &error);
    if (output.empty()) {
        item->state = FileItemFailed;
        TaskStatus failed {item->path, item->Key(), nullptr, TaskStateFailed, error, {}};
        if (statusCallback) statusCallback(0, 0, reinterpret_cast<int64_t>(&failed));
        return;
    }
    if (WritesLargePictures(*item, settings)) pool.Counter().SetMaximum(1);
    item->state = FileItemQueued;
    item->percent->exchange(0);
    auto task = std::make_shared<CqTaskAudioProcess>();
    task->key = item->Key();
    task->sourcePath = item->path;
    task->outputPath = output;
    task->percent = item->percent;
    task->options = settings.GetCurrentOptions();
    task->options.tags.album = item->tags.GetAlbum(L"");
    task->options.tags.artist = item->tags.GetArtist(L"");
    task->options.tags.genre = item->tags.GetGenre(L"");
    task->options.tags.title = item->tags.GetTitle(L"");
    task->options.tags.date = item->tags.GetDate(L"");
    task->statusCallback = statusCallback;
    pool.AddTask(item->path, task);
}

void CancelProcessTask(CMgrTasksProcess& pool, const std::shared_ptr<CFileInfo>& item)
{
    if (item) pool.CancelTask(item->path);
}
