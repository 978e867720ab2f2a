/*
 * Fills the version, website and notice controls when WM_INITDIALOG arrives, and answers clicks on
 * the close and customer controls, leaving everything else to SDlgBase.
 */
#include "DlgAboutUs.h"

#include "NameTables.h"
#include "PartCaption.h"
#include "ProductInfoProvider.h"
#include "options/OutputOptions.h"
#include "window/SEvents.h"

using namespace SOUI;

SDlgAboutUs::SDlgAboutUs() : SDlgBase(ResourceNameTable.LAYOUTGLOBAL.XML_ABOUTUS) {}

BOOL SDlgAboutUs::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD dwMsgMapID)
{
    // Only message map 0 fills the controls. The call comes before the base handles the message,
    // so the texts are already in place then.
    if (dwMsgMapID == 0 && uMsg == WM_INITDIALOG) OnInitDialog();
    // WM_INITDIALOG goes on to the base too; WM_CLOSE ends the dialog with 8 there.
    return SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgAboutUs::OnInitDialog()
{
    // A control that the layout lacks is skipped, and the others are still filled.
    if (SWindow* version = FindChildByName(ControlNames.version))
        version->SetWindowText((std::wstring(L"v ") + ProgramVersionText).c_str());
    if (SWindow* website = FindChildByName(ControlNames.website)) {
        const std::wstring url = ProductPageAddress();
        website->SetWindowText(url.c_str());
        website->SetAttribute(L"href", url.c_str(), FALSE);
    }
    if (SWindow* company = FindChildByName(ControlNames.company)) company->SetWindowText(AboutNoticeLine);
}

BOOL SDlgAboutUs::HandleEvent(EventArgs* pEvt)
{
    if (pEvt->GetID() != EVT_CMD) return FALSE;
    // The name is wrapped in an SStringW so that the characters are compared, not two pointers.
    if (pEvt->nameFrom == SStringW(ControlNames.btn_close)) {
        EndDialog(IDCLOSE_DLG);
        return TRUE;
    }
    if (pEvt->nameFrom == SStringW(ControlNames.customer)) {
        ProductInfoProvider& product = ProductInfoProvider::Instance();
        product.OpenMakerPage(ProductFolderName, L"pc_menu", 0, product.AppServerUrl());
        return TRUE;
    }
    return FALSE;
}
