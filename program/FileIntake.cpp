// File intake.
//
//   the walk: pseudo file systems, folders once, regular files only
//   CIntakeScan: the walk on a worker thread
//   the controller's answers and the one message
//   the dialogs
#include "FileIntake.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <set>
#include <sstream>

#include "AppFolders.h"
#include "Controller.h"
#include "DlgFileSel.h"
#include "DlgTipChina.h"
#include "FileOps.h"
#include "ModalDialogRegistry.h"
#include "PathUtil.h"
#include "SpecialFolder.h"
#include "formats/FormatTable.h"
#include "options/OutputOptions.h"
#include "win32/Drop.h"
#include "TextUtil.h"

namespace {

bool StatFollow(const std::wstring& path, struct stat& st)
{
    return ::stat(WideToUtf8(path).c_str(), &st) == 0;
}

void Count(int answer, const std::wstring& path, std::vector<std::wstring>& paths, IntakeCounters& counters)
{
    if (answer == 0) {
        ++counters.accepted;
        paths.push_back(path);
    } else if (answer == -4) {
        ++counters.unsupported;
    } else if (answer == -5) {
        ++counters.listed;
    }
}

// A chosen path that names a FIFO, a socket or a device would block or never end when
// it is opened: only regular files (also through a link the user chose) go on. A path
// that cannot be examined is left to CheckFile.
bool NoRegularFile(const std::wstring& path)
{
    struct stat st {};
    return StatFollow(path, st) && !S_ISREG(st.st_mode);
}

// statfs types of the kernel's pseudo file systems: their entries are no user's files,
// and their links lead anywhere (/proc/<pid>/root is "/").
constexpr unsigned long kPseudoTypes[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x6165676c,  // pstore
    0xcafe4a11,  // bpf
    0x62656570,  // configfs
    0x1cd1,      // devpts
    0x19800202,  // mqueue
    0x65735543,  // fusectl
    0xde5e81e4,  // efivarfs
    0x42494e4d,  // binfmt_misc
    0xf97cff8c,  // selinuxfs
};

// devtmpfs reports tmpfs's statfs type: its mounts are told apart by their device.
std::set<dev_t> DeviceFileSystems()
{
    std::set<dev_t> found;
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        // "id parent major:minor root point options [tags] - type source options"
        std::istringstream fields(line);
        std::string id, parent, device, field;
        fields >> id >> parent >> device;
        while (fields >> field && field != "-") {
        }
        std::string type;
        fields >> type;
        unsigned major = 0, minor = 0;
        if (type == "devtmpfs" && std::sscanf(device.c_str(), "%u:%u", &major, &minor) == 2)
            found.insert(makedev(major, minor));
    }
    return found;
}

bool PseudoFolder(const std::string& folder, dev_t device, const std::set<dev_t>& deviceFileSystems)
{
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) return false;
    const auto type = static_cast<unsigned long>(fs.f_type);
    for (unsigned long pseudo : kPseudoTypes)
        if (type == pseudo) return true;
    return deviceFileSystems.count(device) > 0;
}

// One walk: the folders entered so far (by device and inode, so that a link back up the
// tree ends it) and the way out.
class Walker {
public:
    Walker(const std::atomic<bool>& stop, const std::function<void(int)>& found)
        : m_stop(stop), m_found(found), m_deviceFileSystems(DeviceFileSystems())
    {
    }

    void Entry(const std::wstring& path)
    {
        if (m_stop) return;
        if (IsDirectory(path)) {
            Folder(path);
        } else if (NoRegularFile(path)) {
            ++m_finds.refused;
        } else {
            Take(path);
        }
    }

    IntakeFinds Finds() { return std::move(m_finds); }

private:
    void Take(const std::wstring& path)
    {
        m_finds.files.push_back(path);
        // The count is told now and then, not for every file.
        const auto now = std::chrono::steady_clock::now();
        if (m_found && now - m_lastTold >= std::chrono::milliseconds(100)) {
            m_lastTold = now;
            m_found(static_cast<int>(m_finds.files.size()));
        }
    }

    void Folder(const std::wstring& folder)
    {
        const std::string narrow = WideToUtf8(folder);
        struct stat self {};
        if (::stat(narrow.c_str(), &self) != 0 || !m_visited.insert({self.st_dev, self.st_ino}).second) return;
        if (PseudoFolder(narrow, self.st_dev, m_deviceFileSystems)) return;
        DIR* dir = ::opendir(narrow.c_str());
        if (!dir) return;
        std::vector<std::wstring> names;
        while (const dirent* entry = ::readdir(dir)) {
            if (m_stop) break;
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            names.push_back(Utf8ToWide(name));
        }
        ::closedir(dir);
        const std::wstring base = folder.back() == L'/' ? folder : folder + L"/";
        for (const auto& name : names) {
            if (m_stop) return;
            const std::wstring full = base + name;
            struct stat st {};
            // Entries are taken through their links: a link to a file is examined as the
            // file and a linked folder is scanned (once, see above). An entry that cannot
            // be examined (a dangling link) is left to CheckFile, as a file.
            if (!StatFollow(full, st)) Take(full);
            else if (S_ISDIR(st.st_mode)) Folder(full);
            else if (S_ISREG(st.st_mode)) Take(full);
            // FIFOs, sockets and devices are passed over: opening one could block.
        }
    }

    const std::atomic<bool>& m_stop;
    const std::function<void(int)>& m_found;
    const std::set<dev_t> m_deviceFileSystems;
    std::set<std::pair<dev_t, ino_t>> m_visited;
    IntakeFinds m_finds;
    std::chrono::steady_clock::time_point m_lastTold = std::chrono::steady_clock::now();
};

// The folder chosen last in this session; the folder chooser opens beside it.
std::wstring g_lastInputFolder;

std::wstring FirstFolderForInput()
{
    if (!g_lastInputFolder.empty()) {
        const std::wstring parent = GetPathFolder(g_lastInputFolder);
        if (IsDirectory(parent)) return parent;
        if (IsDirectory(g_lastInputFolder)) return g_lastInputFolder;
    }
    const std::wstring music = CSysSpecialFolder::GetMusicDir();
    if (IsDirectory(music)) return music;
    return CSysSpecialFolder::GetProfileDir();
}

}  // namespace

IntakeFinds FindIntakeFiles(const std::vector<std::wstring>& entries, const std::atomic<bool>& stop,
                            const std::function<void(int found)>& found)
{
    Walker walker(stop, found);
    for (const auto& entry : entries) walker.Entry(entry);
    return walker.Finds();
}

void CheckFoundFiles(const IntakeFinds& finds, IMdlCtrlr& controller, std::vector<std::wstring>& paths,
                     IntakeCounters& counters)
{
    counters.unsupported += finds.refused;
    for (const auto& file : finds.files) Count(controller.CheckFile(file), file, paths, counters);
}

void ExamineFile(const std::wstring& path, IMdlCtrlr& controller, std::vector<std::wstring>& paths,
                 IntakeCounters& counters)
{
    if (NoRegularFile(path)) {
        ++counters.unsupported;
        return;
    }
    Count(controller.CheckFile(path), path, paths, counters);
}

std::vector<std::wstring> DroppedPaths(HDROP drop)
{
    std::vector<std::wstring> paths;
    const UINT n = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        // The whole name, however long: no path is cut at a fixed buffer size.
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) break;
        std::wstring path(length + 1, L'\0');
        path.resize(::DragQueryFileW(drop, i, path.data(), length + 1));
        paths.push_back(std::move(path));
    }
    return paths;
}

// ---- CIntakeScan ------------------------------------------------------------------------------------
struct CIntakeScan::Walk {
    std::atomic<bool> stop{false};
};

CIntakeScan::~CIntakeScan()
{
    Stop();
    if (m_worker.joinable()) m_worker.join();
}

void CIntakeScan::Start(std::vector<std::wstring> entries, Post post, std::function<void(int)> found,
                        std::function<void(IntakeFinds)> done)
{
    Stop();
    // The walk stopped before ends at its next entry.
    if (m_worker.joinable()) m_worker.join();
    auto walk = std::make_shared<Walk>();
    m_walk = walk;
    m_running = true;
    // What the worker posts checks the walk's flag on the UI thread: once stopped,
    // nothing of it arrives, also when it was posted before the stop.
    m_worker = std::thread([this, walk, entries = std::move(entries), post = std::move(post), found = std::move(found),
                            done = std::move(done)]() mutable {
        IntakeFinds finds = FindIntakeFiles(entries, walk->stop, [&](int count) {
            post([walk, found, count] {
                if (!walk->stop && found) found(count);
            });
        });
        post([this, walk, done = std::move(done), finds = std::move(finds)]() mutable {
            if (walk->stop) return;
            m_running = false;
            done(std::move(finds));
        });
    });
}

void CIntakeScan::Stop()
{
    if (m_walk) m_walk->stop = true;
    m_walk.reset();
    m_running = false;
}

std::wstring IntakeResultText(const IntakeCounters& c, bool folderIntake)
{
    const int total = c.accepted + c.unsupported + c.listed;
    if (total == 1) {
        if (c.unsupported == 1) return L"不支持此文件格式！";
        if (c.listed == 1) return L"列表中已存在该文件！";
        return L"";
    }
    if (total > 1) {
        if (c.unsupported + c.listed == 0) return L"";
        wchar_t text[128];
        std::swprintf(text, 128, L"已为您过滤%d个无法识别或已经存在的文件！", c.unsupported + c.listed);
        return text;
    }
    return folderIntake ? L"文件夹中没有可识别的文件格式！" : L"";
}

void ShowIntakeResult(const IntakeCounters& counters, bool folderIntake)
{
    const std::wstring text = IntakeResultText(counters, folderIntake);
    if (text.empty()) return;
    SDlgTipChina dlg(L"提示", L"确定", L"");
    dlg.AddText(text);
    dlg.DoModal(ModalDialogRegistry::Instance().TopModalOwner());
}

bool PickInputFiles(IMdlCtrlr& controller, std::vector<std::wstring>& paths)
{
    CDlgFileSel dlg;
    dlg.m_options = FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
    dlg.SetFileSysPath();
    std::vector<FormatInfo> formats;
    controller.GetFormatList(formats, true);
    std::wstring all;
    for (const auto& f : formats) all += L"*." + f.extension + L";";
    LowerCaseText(all);
    dlg.AddFilter(L"All Support", all);
    for (std::size_t i = 0; i < formats.size() && i < 5; ++i)
        dlg.AddFilter(formats[i].name, L"*." + formats[i].extension);
    dlg.Show(ModalDialogRegistry::Instance().TopModalOwner());
    paths.insert(paths.end(), dlg.GetResults().begin(), dlg.GetResults().end());
    return !dlg.GetResults().empty();
}

bool PickInputFolders(std::vector<std::wstring>& paths)
{
    CDlgFileSel dlg;
    dlg.m_options = FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST | FOS_PICKFOLDERS;
    dlg.SetFileSysPath();
    // Left to itself the chooser opens on its list of recent files, which holds no
    // folders: it starts where the user can pick one.
    dlg.SetDefaultFolder(FirstFolderForInput());
    dlg.Show(ModalDialogRegistry::Instance().TopModalOwner());
    if (!dlg.GetResults().empty()) g_lastInputFolder = dlg.GetResults().back();
    paths.insert(paths.end(), dlg.GetResults().begin(), dlg.GetResults().end());
    return !dlg.GetResults().empty();
}

int SelectInputFiles(IMdlCtrlr& controller, std::vector<std::wstring>& paths)
{
    std::vector<std::wstring> chosen;
    PickInputFiles(controller, chosen);
    IntakeCounters counters;
    for (const auto& path : chosen) ExamineFile(path, controller, paths, counters);
    ShowIntakeResult(counters, false);
    return counters.accepted > 0 ? 0 : -10001;
}

int SelectOutputFolder(std::wstring& folder)
{
    CDlgFileSel dlg;
    dlg.m_options = FOS_NOCHANGEDIR | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST;
    dlg.SetFileSysPath();
    if (!folder.empty()) dlg.SetDefaultFolder(folder);
    dlg.Show(ModalDialogRegistry::Instance().TopModalOwner());
    if (dlg.GetResults().empty()) return 0;
    std::wstring chosen = dlg.GetResults().front();
    if (chosen.empty() || chosen.back() != L'/') chosen += L'/';
    chosen += std::wstring(ProductFolderName) + L"/";
    (void)CreateDirectoryTree(chosen);
    folder = chosen;
    return 0;
}
