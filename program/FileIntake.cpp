// File intake: dialogs, drops, the folder scan and the one result message.
#include "FileIntake.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cwchar>

#include "AppFolders.h"
#include "Controller.h"
#include "DlgFileSel.h"
#include "DlgTipChina.h"
#include "ModalDialogRegistry.h"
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

using Visited = std::set<std::pair<dev_t, ino_t>>;

void ScanInto(const std::wstring& folder, IMdlCtrlr& controller, std::vector<std::wstring>& paths,
              IntakeCounters& counters, Visited& visited)
{
    struct stat self {};
    if (!StatFollow(folder, self) || !visited.insert({self.st_dev, self.st_ino}).second) return;
    DIR* dir = ::opendir(WideToUtf8(folder).c_str());
    if (!dir) return;
    std::vector<std::wstring> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(Utf8ToWide(name));
    }
    ::closedir(dir);
    const std::wstring base = folder.empty() || folder.back() == L'/' ? folder : folder + L"/";
    for (const auto& name : names) {
        const std::wstring full = base + name;
        struct stat st {};
        // Entries are taken through their links: a link to a file is examined as the file
        // and a linked folder is scanned. A folder already scanned in this intake is not
        // scanned again (see the top), so a link back up the tree ends the walk. An entry
        // that cannot be examined (a dangling link) is left to CheckFile, as a file.
        if (!StatFollow(full, st)) Count(controller.CheckFile(full), full, paths, counters);
        else if (S_ISDIR(st.st_mode)) ScanInto(full, controller, paths, counters, visited);
        else if (S_ISREG(st.st_mode)) Count(controller.CheckFile(full), full, paths, counters);
        // FIFOs, sockets and devices are passed over: opening one could block.
    }
}

}  // namespace

void ExamineFile(const std::wstring& path, IMdlCtrlr& controller, std::vector<std::wstring>& paths,
                 IntakeCounters& counters)
{
    struct stat st {};
    // A path that names a FIFO, a socket or a device would block or never end when it is
    // opened; only regular files (also through a link the user chose) go on.
    if (StatFollow(path, st) && !S_ISREG(st.st_mode)) {
        ++counters.unsupported;
        return;
    }
    Count(controller.CheckFile(path), path, paths, counters);
}

void ScanFolder(const std::wstring& folder, IMdlCtrlr& controller, std::vector<std::wstring>& paths,
                IntakeCounters& counters)
{
    Visited visited;
    ScanInto(folder, controller, paths, counters, visited);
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
    dlg.Show(ModalDialogRegistry::Instance().TopModalOwner());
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

int SelectInputFolder(IMdlCtrlr& controller, std::vector<std::wstring>& paths)
{
    std::vector<std::wstring> folders;
    if (!PickInputFolders(folders)) return 0;
    IntakeCounters counters;
    Visited visited;  // one intake: a folder reached twice is scanned once
    for (const auto& folder : folders) ScanInto(folder, controller, paths, counters, visited);
    ShowIntakeResult(counters, true);
    return counters.accepted > 0 ? 0 : -10001;
}

int CollectDroppedFiles(HDROP drop, IMdlCtrlr& controller, std::vector<std::wstring>& paths,
                        IntakeCounters& counters)
{
    const UINT n = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    Visited visited;  // one intake: a folder reached twice is scanned once
    for (UINT i = 0; i < n; ++i) {
        // The whole name, however long: no path is cut at a fixed buffer size.
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) break;
        std::wstring path(length + 1, L'\0');
        path.resize(::DragQueryFileW(drop, i, path.data(), length + 1));
        struct stat st {};
        if (StatFollow(path, st) && S_ISDIR(st.st_mode)) {
            ScanInto(path, controller, paths, counters, visited);
        } else {
            ExamineFile(path, controller, paths, counters);
        }
    }
    return 0;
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
