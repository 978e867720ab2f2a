// The about dialog, which the program itself never opens: its texts, its links, how it
// ends, and how it looks as written and with the English language table.
#include "DlgAboutUs.h"
#include "LanguageTables.h"
#include "MainWindowEnv.h"
#include "NameTables.h"
#include "PartCaption.h"
#include "TextUtil.h"
#include "controls/SStatic.h"

using namespace mwtest;
using namespace SOUI;

namespace {

// Each test builds an SDlgAboutUs, queues a callback with RunLater and then enters DoModal, which
// blocks. The callback runs inside the modal loop, where the controls exist, and copies what it
// sees into locals. The expectations on those locals come after DoModal has returned.
class AboutDialog : public ProgramTest {
protected:
    // The dialog's "确定" button (the caption's close button shares its name).
    static SWindow* OkButton(SWindow* w)
    {
        // Depth first: a child is tested before its own children, and the first match ends the
        // search. The name alone would also match the caption's close button, so the text has to
        // match too.
        for (SWindow* c = w->GetWindow(SWindow::GSW_FIRSTCHILD); c; c = c->GetWindow(SWindow::GSW_NEXTSIBLING)) {
            if (c->GetName() == SStringW(ControlNames.btn_close) && c->GetWindowText() == SStringW(L"确定")) return c;
            if (SWindow* found = OkButton(c)) return found;
        }
        return nullptr;
    }
    static POINT Centre(SWindow* w)
    {
        // The point goes to Click together with the dialog's m_hWnd. The control must exist, as a
        // null pointer is not checked for here.
        const CPoint pt = w->GetWindowRect().CenterPoint();
        return POINT{pt.x, pt.y};
    }
};

TEST_F(AboutDialog, ShowsTheVersionTheProductPageAndTheNotice)
{
    // Each case pairs the module's settings text with the page expected from it. The last one
    // names a file: address, which is not taken, so the built-in page shows as it does for empty
    // settings.
    const struct {
        const char* settings;
        std::wstring page;
    } kCases[] = {
        {"ProductPage=https://product.example/separator\n", L"https://product.example/separator"},
        {"", L"https://www.orvelle.com/separator"},  // the module names none: the built-in page
        {"ProductPage=file:///etc/passwd\n", L"https://www.orvelle.com/separator"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.settings);
        // Set before the dialog is constructed, so the page is in place whenever the dialog reads
        // it.
        SetProductSettings(c.settings);
        SDlgAboutUs dlg;
        std::wstring version, website, href, company, title;
        CRect rc;
        RunLater([&] {
            version = dlg.FindChildByName(ControlNames.version)->GetWindowText().c_str();
            SWindow* link = dlg.FindChildByName(ControlNames.website);
            website = link->GetWindowText().c_str();
            // The cast is unchecked, so the website control has to be an SLink. Its target is
            // compared apart from its text, since the two could differ.
            href = static_cast<SLink*>(link)->GetHref().c_str();
            company = dlg.FindChildByName(ControlNames.company)->GetWindowText().c_str();
            wchar_t text[64] = {};
            ::GetWindowTextW(dlg.m_hWnd, text, 64);
            title = text;
            rc = dlg.GetWindowRect();
            dlg.EndDialog(8);
        });
        // The 8 here is the callback's own EndDialog value; without that call the loop would not
        // end.
        EXPECT_EQ(dlg.DoModal(nullptr), 8);
        EXPECT_EQ(version, L"v 3.0.6");
        EXPECT_EQ(website, c.page);
        EXPECT_EQ(href, c.page);
        EXPECT_EQ(company, AboutNoticeLine);
        EXPECT_EQ(title, L"关于我们");
        EXPECT_EQ(rc.Width(), 454);
        EXPECT_EQ(rc.Height(), 272);
    }
}

TEST_F(AboutDialog, EveryWayOfClosingEndsWithEight)
{
    const char* kWays[] = {"caption close", "ok button", "escape", "window close"};
    for (const char* way : kWays) {
        SCOPED_TRACE(way);
        SDlgAboutUs dlg;
        // No branch calls EndDialog, so the 8 expected below is the dialog's own answer to each
        // way of closing.
        RunLater([&] {
            const std::string w = way;
            if (w == "caption close") Click(dlg.m_hWnd, Centre(dlg.FindChildByName(ControlNames.btn_close)));
            else if (w == "ok button") Click(dlg.m_hWnd, Centre(OkButton(dlg.GetRoot())));
            else if (w == "escape") Key(VK_ESCAPE);
            else dlg.PostMessage(WM_CLOSE);
        });
        EXPECT_EQ(dlg.DoModal(nullptr), 8);
    }
}

TEST_F(AboutDialog, TheLinksOpenTheProductAndTheSupportPages)
{
    SetProductSettings("ProductPage=https://product.example/separator\nAppServer=https://support.example/chat\n");
    SDlgAboutUs dlg;
    std::vector<std::string> afterWebsite, afterCustomer;
    bool stillOpen = false;
    RunLater([&] {
        Click(dlg.m_hWnd, Centre(dlg.FindChildByName(ControlNames.website)));
        // The list is cumulative: one entry after the first click, two after the second, so the
        // support page is at index 1.
        afterWebsite = opener.Opened(1);
        Click(dlg.m_hWnd, Centre(dlg.FindChildByName(ControlNames.customer)));
        afterCustomer = opener.Opened(2);
        // Read before EndDialog, while the links alone could have closed the dialog.
        stillOpen = dlg.IsWindowVisible() != FALSE;
        dlg.EndDialog(8);
    });
    EXPECT_EQ(dlg.DoModal(nullptr), 8);
    ASSERT_EQ(afterWebsite.size(), 1u);
    EXPECT_EQ(afterWebsite[0], "https://product.example/separator");
    ASSERT_EQ(afterCustomer.size(), 2u);
    // rfind from position 0 is a prefix test; of the query only source=pc_menu is checked.
    EXPECT_EQ(afterCustomer[1].rfind("https://support.example/chat?", 0), 0u) << afterCustomer[1];
    EXPECT_NE(afterCustomer[1].find("source=pc_menu"), std::string::npos) << afterCustomer[1];
    EXPECT_TRUE(stillOpen) << "the links leave the dialog open";
}

// Saved for a person to look at (build/tests/mainwin/png): as written and in English.
TEST_F(AboutDialog, PicturesAsWrittenAndInEnglish)
{
    // The round as written comes first, because nothing in the loop unloads the English tables
    // again.
    for (bool english : {false, true}) {
        if (english) { ASSERT_TRUE(LoadLanguageTables(L"LANGGLOBAL", L"en", L"LANGGLOBAL", L"en")); }
        SDlgAboutUs dlg;
        std::string path;
        std::wstring label;
        RunLater([&] {
            path = SavePng(dlg.m_hWnd, english ? "about_dialog_en" : "about_dialog");
            label = dlg.FindChildByName(ControlNames.customer)->GetWindowText().c_str();
            dlg.EndDialog(8);
        });
        EXPECT_EQ(dlg.DoModal(nullptr), 8);
        EXPECT_FALSE(path.empty());
        EXPECT_EQ(label, english ? L"Contact support" : L"点击联系客服");
    }
}

}  // namespace
