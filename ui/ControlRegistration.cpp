#include "ControlRegistration.h"

#include "AnimatedSkin.h"
#include "IconEx.h"
#include "PartWindow.h"

namespace {

// The web view registers itself here once its control exists in this program; until
// then layouts that name "wkeWebkit" get no window and the runtime is not started.
bool InitWebViewRuntime() { return false; }

}  // namespace

const std::vector<OwnControlRow>& OwnControlRows()
{
    static const std::vector<OwnControlRow> rows = {
        {L"mclistviewex", 1, nullptr},
        {L"header2", 1, nullptr},
        {L"part", 1, &RegisterOwn<SCtrlPart>},
        {L"captionex", 1, &RegisterOwn<SCaptionEx>},
        {L"wkeWebkit", 1, nullptr},
        {L"imgex", 1, nullptr},
        {L"iconex", 1, &RegisterOwn<SCtrlIConEx>},
        {L"edit2", 1, nullptr},
        {L"comboboxEx", 1, nullptr},
        {L"listboxEx", 1, nullptr},
        {L"comboboxExSwadSb", 1, nullptr},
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
