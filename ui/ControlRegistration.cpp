#include "ControlRegistration.h"

#include "AnimatedSkin.h"
#include "IconEx.h"
#include "PartWindow.h"
#include "controls/SComboBoxEx.h"
#include "controls/SCtrlEditEx.h"
#include "controls/SHeaderCtrlEx.h"
#include "controls/SImageWndEx.h"
#include "controls/SListBoxEx.h"
#include "controls/SMCListViewEx.h"

namespace {

// The web view registers itself here once its control exists in this program; until
// then layouts that name "wkeWebkit" get no window and the runtime is not started.
bool InitWebViewRuntime() { return false; }

}  // namespace

const std::vector<OwnControlRow>& OwnControlRows()
{
    static const std::vector<OwnControlRow> rows = {
        {L"mclistviewex", 1, &RegisterOwn<SOUI::SMCListViewEx>},
        {L"header2", 1, &RegisterOwn<SOUI::SHeaderCtrlEx>},
        {L"part", 1, &RegisterOwn<SCtrlPart>},
        {L"captionex", 1, &RegisterOwn<SCaptionEx>},
        {L"wkeWebkit", 1, nullptr},
        {L"imgex", 1, &RegisterOwn<SOUI::SImageWndEx>},
        {L"iconex", 1, &RegisterOwn<SCtrlIConEx>},
        {L"edit2", 1, &RegisterOwn<SOUI::SCtrlEditEx>},
        {L"comboboxEx", 1, &RegisterOwn<SOUI::SComboBoxEx>},
        {L"listboxEx", 1, &RegisterOwn<SOUI::SListBoxEx>},
        {L"comboboxExSwadSb", 1, &RegisterOwn<SOUI::SComboBoxExSwadSb>},
        {L"gifplayer", 1, &RegisterOwn<SGifPlayer>},
        {L"gif", 2, &RegisterOwn<SSkinGif>},
    };
    return rows;
}

RegistrationReport RegisterOwnControls(SOUI::SApplication& app)
{
    RegistrationReport report;
    const auto& rows = OwnControlRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i == 4) report.webViewRuntime = InitWebViewRuntime() ? L"ready" : L"no runtime";
        const OwnControlRow& row = rows[i];
        if (row.registrar && row.registrar(app)) report.registered.emplace_back(row.tag);
        else report.pending.emplace_back(row.tag);
    }
    return report;
}
