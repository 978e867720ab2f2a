// The built-in objects a new application registers.
#include "controls/SButton.h"
#include "controls/SComboBase.h"
#include "controls/SEdit.h"
#include "controls/SHeaderCtrl.h"
#include "controls/SListView.h"
#include "controls/SListBox.h"
#include "controls/SPanel.h"
#include "controls/SProgress.h"
#include "controls/SStatic.h"
#include "core/SApplication.h"
#include "host/SHostWnd.h"
#include "layout/SLayout.h"

namespace SOUI {

// Each line hands one window class to mgr, which must not be null. The class is a template
// argument, so a control added here also needs its header included above.
void SObjectDefaultRegister::RegisterWindows(SObjectFactoryMgr* mgr) const
{
    mgr->TplRegisterFactory<SWindow>();
    mgr->TplRegisterFactory<SStatic>();
    mgr->TplRegisterFactory<SLink>();
    mgr->TplRegisterFactory<SImageWnd>();
    mgr->TplRegisterFactory<SIconWnd>();
    mgr->TplRegisterFactory<SButton>();
    mgr->TplRegisterFactory<SImageButton>();
    mgr->TplRegisterFactory<SCaption>();
    mgr->TplRegisterFactory<SProgress>();
    mgr->TplRegisterFactory<SSliderBar>();
    mgr->TplRegisterFactory<SPanel>();
    mgr->TplRegisterFactory<SScrollView>();
    mgr->TplRegisterFactory<SRichEdit>();
    mgr->TplRegisterFactory<SEdit>();
    mgr->TplRegisterFactory<SListBox>();
    mgr->TplRegisterFactory<SComboBox>();
    mgr->TplRegisterFactory<SHeaderCtrl>();
    mgr->TplRegisterFactory<SListView>();
}

// Const like its siblings: the method keeps nothing itself and puts each skin class into mgr, so
// calling it with another manager fills that one as well.
void SObjectDefaultRegister::RegisterSkins(SObjectFactoryMgr* mgr) const
{
    mgr->TplRegisterFactory<SSkinImgList>();
    mgr->TplRegisterFactory<SSkinImgFrame>();
    mgr->TplRegisterFactory<SSkinColorRect>();
    mgr->TplRegisterFactory<SSkinBlank>();
}

// A layout class missing from this list is not offered to mgr by this object, so each new one
// needs its own line.
void SObjectDefaultRegister::RegisterLayouts(SObjectFactoryMgr* mgr) const
{
    mgr->TplRegisterFactory<SouiLayout>();
    mgr->TplRegisterFactory<SLinearLayout>();
    mgr->TplRegisterFactory<SVBox>();
    mgr->TplRegisterFactory<SHBox>();
}

}  // namespace SOUI
