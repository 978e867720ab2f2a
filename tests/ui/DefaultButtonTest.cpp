// A message box whose OK button does not close it (it opens a page) makes its cancel
// button the default one: Return and Space press that button and end the box.
#include "DlgTipChina.h"
#include "ui/UiTestEnv.h"

namespace {

class DefaultButton : public uitest::UiTest {};

TEST_F(DefaultButton, ReturnAndSpacePressTheCancelButtonOfABoxWhoseOkKeepsItOpen)
{
    const struct {
        UINT vk;
        wchar_t ch;
    } kKeys[] = {{VK_RETURN, L'\r'}, {VK_SPACE, L' '}};
    for (const auto& k : kKeys) {
        SDlgTipChina dlg(L"提示", L"联系客服", L"确定");
        dlg.AddText(L"读取该文件失败，如需要帮助请联系客服！");
        for (int i = 0; i < 6; ++i) dlg.AddText(L"/music/unreadable " + std::to_wstring(i) + L".mp3");
        dlg.SetLineLimit(4);
        int pages = 0;
        dlg.SetOkCallback([&] {
            ++pages;
            return false;
        });
        dlg.SetCancelDefault();
        RunLater([&] {
            Key(k.vk, k.ch);
            // A key that ended nothing leaves the box to be closed here.
            if (dlg.IsModalRunning() && dlg.IsWindowVisible()) dlg.EndDialog(-5);
        });
        EXPECT_EQ(dlg.DoModal(nullptr), 2) << k.vk;
        EXPECT_EQ(pages, 0) << "the OK button's page opened";
    }
}

}  // namespace
