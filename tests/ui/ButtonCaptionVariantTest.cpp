// The button-caption variant of the message dialog and of the summary dialog: it never
// hides a button, it sizes one without a caption to nothing and one with a caption to
// its text.
#include <functional>

#include "DlgTipChina.h"
#include "NameTables.h"
#include "ProgressDialogs.h"
#include "ui/UiTestEnv.h"

namespace {

using uitest::UiTest;
using namespace SOUI;

class ButtonCaption : public UiTest {
protected:
    struct Seen {
        bool visible = false;
        CRect rect;
        std::wstring text, tip;
    };
    // Gives btn_no each caption in turn through apply and notes what it looks like.
    template <class Dialog>
    std::vector<Seen> Apply(Dialog& dlg, const std::function<void(SWindow*, const std::wstring&)>& apply,
                            const std::vector<std::wstring>& captions)
    {
        std::vector<Seen> seen;
        RunLater([&] {
            SWindow* btn = dlg.FindChildByName(ControlNames.btn_no);
            ASSERT_NE(btn, nullptr);
            for (const auto& caption : captions) {
                apply(btn, caption);
                dlg.UpdateLayout();
                seen.push_back({btn->IsVisible() != FALSE, btn->GetWindowRect(), btn->GetWindowText().c_str(),
                                btn->GetToolTipText().c_str()});
            }
            dlg.EndDialog(2);
        });
        dlg.DoModal(nullptr);
        return seen;
    }
    static void Check(const std::vector<Seen>& seen)
    {
        // The dialogs start with a cancel text, then lose it, then get a longer one.
        ASSERT_EQ(seen.size(), 3u);
        for (const auto& s : seen) EXPECT_TRUE(s.visible);
        EXPECT_EQ(seen[0].text, L"取消");
        EXPECT_EQ(seen[0].tip, L"取消");
        EXPECT_GT(seen[0].rect.Width(), 0);
        EXPECT_GT(seen[0].rect.Height(), 0);
        EXPECT_EQ(seen[1].rect.Width(), 0);
        EXPECT_EQ(seen[1].rect.Height(), 0);
        EXPECT_EQ(seen[1].text, L"");
        EXPECT_EQ(seen[2].text, L"联系客服并反馈问题");
        EXPECT_GT(seen[2].rect.Width(), seen[0].rect.Width());
    }
    const std::vector<std::wstring> captions{L"取消", L"", L"联系客服并反馈问题"};
};

TEST_F(ButtonCaption, TheMessageDialogSizesInsteadOfHiding)
{
    SDlgTipChina dlg(L"提示", L"确定", L"取消");
    dlg.AddText(L"一行文字");
    Check(Apply(dlg, [&](SWindow* b, const std::wstring& t) { dlg.SetButtonCaptionSized(b, t); }, captions));
}

TEST_F(ButtonCaption, TheSummaryDialogSizesInsteadOfHiding)
{
    SDlgTaskFinished dlg(L"提示", L"确定", L"取消");
    dlg.AddText(L"成功1个，失败0个");
    Check(Apply(dlg, [&](SWindow* b, const std::wstring& t) { dlg.SetButtonTextSized(b, t); }, captions));
}

}  // namespace
