/*
 * Registers the program's own window and skin classes by walking a fixed table in order and
 * sorting each tag into registered or pending. The table is built once, on first use, and every
 * caller shares it. The web-view runtime is started during the walk, and its outcome goes into the
 * same report.
 */
#include "ControlRegistration.h"

#include "AnimatedSkin.h"
#include "IconEx.h"
#include "PartWindow.h"
#include "SWkeWebkit.h"
#include "WebKitRuntime.h"
#include "controls/SComboBoxEx.h"
#include "controls/SCtrlEditEx.h"
#include "controls/SHeaderCtrlEx.h"
#include "controls/SImageWndEx.h"
#include "controls/SListBoxEx.h"
#include "controls/SMCListViewEx.h"

const std::vector<OwnControlRow>& OwnControlRows()
{
    static const std::vector<OwnControlRow> rows = {
        {L"mclistviewex", 1, &RegisterOwn<SOUI::SMCListViewEx>},
        {L"header2", 1, &RegisterOwn<SOUI::SHeaderCtrlEx>},
        {L"part", 1, &RegisterOwn<SCtrlPart>},
        {L"captionex", 1, &RegisterOwn<SCaptionEx>},
        {L"wkeWebkit", 1, &RegisterOwn<SOUI::SWkeWebkit>},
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
    // Index 4, counted from 0, is the wkeWebkit row, so the runtime starts just before that class
    // registers. Adding or moving rows above it means changing this number.
    for (size_t i = 0; i < rows.size(); ++i) {
        // Without the runtime the web view still registers: its windows stay hidden.
        if (i == 4) report.webViewRuntime = InitWebKit() ? L"ready" : L"no runtime";
        const OwnControlRow& row = rows[i];
        // A missing registrar and one that returns false both end up as pending.
        if (row.registrar && row.registrar(app)) report.registered.emplace_back(row.tag);
        else report.pending.emplace_back(row.tag);
    }
    return report;
}
