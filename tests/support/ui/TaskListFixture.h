#pragma once
// A task-list-shaped multi-column list view for tests and benchmarks: a header of
// five columns shared over the width, and rows of a name, a size, a duration, a
// progress text and a button, built once per row panel from the template.
#include <string>

#include "controls/SMCListViewEx.h"

namespace uictl {

class TaskRows : public SOUI::SMcAdapterBaseEx {
public:
    explicit TaskRows(int n) : count(n) {}
    int getCount() override { return count; }
    void GetView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override
    {
        ++views;
        if (pItem->GetChildrenCount() == 0) {
            pItem->InitFromXml(xmlTemplate);
            ++built;
        }
        auto set = [pItem](const wchar_t* name, const std::wstring& text) {
            if (SOUI::SWindow* w = pItem->FindChildByName(name)) w->SetWindowText(text.c_str());
        };
        set(L"col_name", L"song " + std::to_wstring(position) + L".mp3");
        set(L"col_size", std::to_wstring(3 + position % 7) + L".2 MB");
        set(L"col_time", L"03:25");
        set(L"col_progress", std::to_wstring(position % 101) + L"%");
        SOUI::SWindow* go = pItem->FindChildByName(L"btn_go");
        if (!go) return;
        go->SetUserData(static_cast<ULONG_PTR>(position));
        // Handlers are subscribed again at every fill, as row code does; the event set
        // keeps one subscription of the same member function.
        go->SubscribeEvent(SOUI::EVT_CMD, &TaskRows::OnGo, this);
    }
    SOUI::SStringW GetColumnName(int iCol) const override
    {
        static const wchar_t* kNames[] = {L"col_name", L"col_size", L"col_time", L"col_progress", L"col_op"};
        return iCol >= 0 && iCol < 5 ? kNames[iCol] : L"";
    }
    bool CanMove(int position, const std::vector<int>& selection) override
    {
        drops.push_back(position);
        (void)selection;
        return true;
    }
    bool OnGo(SOUI::EventArgs* e)
    {
        commands.push_back(static_cast<int>(e->sender->GetUserData()));
        return true;
    }
    int count;
    int views = 0;
    int built = 0;
    std::vector<int> drops;
    std::vector<int> commands;
};

// A window 1000 x 600 whose list fills it; header 68 pixels, rows 44.
inline std::string TaskListMarkup(const std::string& listAttrs = "")
{
    return "<SOUI width=\"1000\" height=\"600\"><root colorBkgnd=\"#1A1B26\">"
           "<mclistviewex name=\"lv\" pos=\"0,0,-0,-0\" headerHeight=\"68\" dividerSize=\"1\" colorBkgnd=\"#1A1B26\" "
           "colorDropBk=\"#7C5CFF\" dropBkAlpha=\"255\" colorSwapLine=\"#7C5CFF\" droplineheight=\"2\" " + listAttrs + ">"
           "<header2 name=\"hd\" matchParent=\"1\" itemSwapEnable=\"0\" colorText=\"#E0E0E0\" colorBkgnd=\"#1F2130\">"
           "<items><item width=\"250\">文件名称</item><item width=\"100\">大小</item><item width=\"100\">时长</item>"
           "<item width=\"180\">处理进度</item><item width=\"160\">操作</item></items></header2>"
           "<template itemHeight=\"44\" colorNormal=\"#1F2130\" colorHover=\"#2A2C3C\" colorSelected=\"#3A2F6B\">"
           "<text name=\"col_name\" pos=\"0,0,100,-0\" colorText=\"#E6E7EE\" dotted=\"1\"/>"
           "<text name=\"col_size\" pos=\"0,0,100,-0\" colorText=\"#A0A2B0\"/>"
           "<text name=\"col_time\" pos=\"0,0,100,-0\" colorText=\"#A0A2B0\"/>"
           "<text name=\"col_progress\" pos=\"0,0,100,-0\" colorText=\"#7C5CFF\"/>"
           "<window name=\"col_op\" pos=\"0,0,100,-0\"><button name=\"btn_go\" pos=\"10,8,-10,-8\" text=\"开始\" colorBkgnd=\"#7C5CFF\"/></window>"
           "</template></mclistviewex></root></SOUI>";
}

}  // namespace uictl
