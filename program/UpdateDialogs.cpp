// The update check's dialogs.
#include "UpdateDialogs.h"

#include <unistd.h>

#include <cstdio>
#include <cwchar>

#include "DlgTipChina.h"
#include "ModalDialogRegistry.h"
#include "PathUtil.h"
#include "ProductInfoProvider.h"
#include "UpdateCheck.h"

namespace {

int ShowMessage(HWND owner, const std::wstring& line, const std::wstring& ok, const std::wstring& cancel)
{
    SDlgTipChina dlg(L"提示", ok, cancel);
    dlg.AddText(line);
    return static_cast<int>(dlg.DoModal(owner));
}

}  // namespace

// Asks first, then starts the updater with this program's path and process id. Declining, a
// missing path and a failed start all answer false, so the caller keeps the program running.
bool CheckForUpdate(HWND owner, bool manual)
{
    auto& product = ProductInfoProvider::Instance();
    const std::wstring latest = product.LatestVersion();
    const std::wstring current = product.CurrentVersion();
    const HWND top = ModalDialogRegistry::Instance().TopModalOwner();
    if (!IsNewerVersion(latest, current)) {
        if (manual) ShowMessage(top, L"当前已是最新版！", L"确认", L"");
        return false;
    }
    // Text that is empty or does not start with a number parses as 0, which is not forced; "1" is
    // forced.
    const bool forced = std::wcstol(product.GetConfigValue(L"ForceUpdate").c_str(), nullptr, 10) > 0;
    const int answer = ShowMessage(top, L"检测到新版本，是否关闭软件并更新？", L"更新", forced ? L"" : L"取消");
    // Only answer 1 is consent. A forced update goes on whatever the dialog returned, even if it
    // was just closed.
    if (answer != 1 && !forced) return false;
    std::wstring appFile;
    if (!GetModulePath(appFile) || appFile.empty()) {
        ShowMessage(owner, L"Error:无法获取本产品路径", L"确认", L"");
        return false;
    }
    const auto arguments = BuildUpdaterArguments(appFile, static_cast<int>(::getpid()), product.AppServerUrl(),
                                                 product.VersionInfo());
    // 0 means started; another value is shown to the user in the error line.
    const int rc = StartUpdater(UpdaterPath(), arguments);
    if (rc == 0) return true;
    wchar_t line[96];
    std::swprintf(line, 96, L"Error:无法启动更新器,%d", rc);
    ShowMessage(owner, line, L"确认", L"");
    return false;
}
