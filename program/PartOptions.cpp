// The audio and video option parts.
//
//   shared helpers: channel names, item selection, list filling
//   SPartOptionBase: volume and output folder
//   SPartOptionAudio
//   SPartOptionVideo
#include "PartOptions.h"

#include "TaskList.h"

#include <sys/stat.h>

#include <algorithm>

#include "AppFolders.h"
#include "Controller.h"
#include "DlgTipChina.h"
#include "FileIntake.h"
#include "MCCodecCaps.h"
#include "ModalDialogRegistry.h"
#include "NameTables.h"
#include "SouiWindowText.h"
#include "TextUtil.h"
#include "controls/SComboBoxEx.h"
#include "controls/SCtrlEditEx.h"
#include "controls/SPanel.h"
#include "controls/SProgress.h"
#include "formats/FormatTable.h"
#include "jobs/FileInfo.h"
#include "options/FileArg.h"
#include "window/SEvents.h"
#include "win32/Shell.h"
#include "win32/Windows.h"

using namespace SOUI;

namespace {
// Both markers are negative so that they cannot be mistaken for a rate, a channel count or an
// ordinary size. The first is also what the record stores for an automatic value; the second
// exists only as list data, because the record keeps a custom size as the customSize flag plus
// width and height.
const int kAutomatic = -1;
const int kCustomSize = -2;

// The number typed into an edit, its digits read in order (anything else is passed
// over); false when the text holds no digit at all (empty, or letters only).
bool TypedNumber(SWindow* edit, int& value)
{
    if (!edit) return false;
    const std::wstring text = edit->GetWindowText().c_str();
    bool digits = false;
    // Set to 0 before the scan, so a caller must look at the result before using value: 0 may mean
    // a typed "0" or no digit at all.
    value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') continue;
        digits = true;
        // Digits stop counting once six significant ones are read, which keeps the int from
        // overflowing: "1234567" gives 123456. A sign or letter is skipped, so "-5" gives 5 and
        // "12a3" gives 123. Callers clamp the result to their own range.
        if (value < 100000) value = value * 10 + (c - L'0');
    }
    return digits;
}

// Writes text without raising the control's events. The edit handlers store what they are told of
// into the record or the current file, so an unmuted write from a load would come back as if the
// user had typed it.
void SetTextMuted(SWindow* w, const std::wstring& text)
{
    if (!w) return;
    w->GetEventSet()->setMutedState(true);
    w->SetWindowText(text.c_str());
    w->GetEventSet()->setMutedState(false);
}

std::vector<std::pair<std::wstring, int>> SampleRateItems(const std::string& encoder)
{
    std::vector<std::pair<std::wstring, int>> items;
    // An empty encoder name, passed on purpose while the encoder is not to be asked yet, leaves
    // the automatic item alone in the list.
    if (!encoder.empty())
        for (int rate : GetEncoderSampleRates(encoder.c_str())) items.emplace_back(std::to_wstring(rate) + L"HZ", rate);
    items.emplace_back(L"自动", kAutomatic);
    return items;
}

// The encoder's sample rates and channel counts come from FFmpeg, which the program
// loads once its window shows. Until then, lists that stand at "自动" hold that item
// only (what they show is the same), under a fill tag of their own so that the next
// fill, once FFmpeg is loaded, asks the encoder; a list that stands at another value
// asks at once.
const int kUnaskedFill = -1000;

bool EncoderListsWanted(const OutputOptions& o)
{
    // One value other than automatic makes both lists ask: with 48000 Hz and automatic channels,
    // the rate list needs its items to show 48000, and the channel list is filled in the same go.
    return EncoderCapsAtHand() || o.sampleRate != kAutomatic || o.channels != kAutomatic;
}

std::vector<std::pair<std::wstring, int>> ChannelItems(const std::string& encoder)
{
    std::vector<std::pair<std::wstring, int>> items;
    if (!encoder.empty())
        for (int n : GetEncoderChannelCounts(encoder.c_str())) {
            auto name = ChannelNames().find(n);
            items.emplace_back(name == ChannelNames().end() ? L"" : name->second, n);
        }
    items.emplace_back(L"自动", kAutomatic);
    return items;
}

// "原文件目录" keeps each output beside its source (data 1); "自定义目录" uses the
// custom folder (data 0).
void FillFolderKinds(SComboBoxEx* list)
{
    if (!list) return;
    list->GetEventSet()->setMutedState(true);
    list->ResetContent();
    list->InsertItem(0, L"原文件目录", -1, 1);
    list->InsertItem(1, L"自定义目录", -1, 0);
    list->GetEventSet()->setMutedState(false);
}

std::vector<std::pair<std::wstring, int>> FormatItems(int kind)
{
    std::vector<std::pair<std::wstring, int>> formats;
    for (const auto& f : GetOutputFormats(kind)) formats.emplace_back(f.name, f.id);
    return formats;
}

std::vector<std::pair<std::wstring, int>> QualityItems(const AudioCodecPreset& preset)
{
    std::vector<std::pair<std::wstring, int>> items;
    // Item data is an int, so the preset's value is kept in thousandths: 0.25 becomes 250. The
    // record's quality holds this scaled number, or -1 for automatic.
    for (const auto& option : preset.options) items.emplace_back(option.label, static_cast<int>(option.value * 1000));
    items.emplace_back(L"自动", kAutomatic);
    return items;
}

// Selects the item carrying `data` without raising the list's change events. A value
// that no item carries leaves no item selected: the list never shows another value than
// the one the record holds and the batch uses.
void SelectMuted(SComboBoxEx* list, int data)
{
    if (!list) return;
    list->GetEventSet()->setMutedState(true);
    // Runs inside the muted section because SelectItemByData changes the selection itself and does
    // not mute.
    if (!SelectItemByData(list, data)) list->SetCurSel(-1);
    list->GetEventSet()->setMutedState(false);
}

// Shows a row, or hides it; a row that the user's choice brings out is scrolled into
// the column's visible part when it lies below it (the rows scroll when there are more
// than the column holds), with the rows' spacing below it where there is room.
void ShowRow(SWindow* row, bool visible, bool intoView)
{
    if (!row) return;
    // Read before SetVisible, since only a change from hidden to visible may scroll; a reload of a
    // row already showing must not move the column under the user.
    const bool wasVisible = row->IsVisible(FALSE) != FALSE;
    row->SetVisible(visible ? TRUE : FALSE, TRUE);
    if (!visible || wasVisible || !intoView) return;
    SScrollView* view = nullptr;
    // Walks up the parents to the nearest scroll view; a row outside any scroll view is just
    // shown.
    for (SWindow* w = row->GetParent(); w && !view; w = w->GetParent()) view = dynamic_cast<SScrollView*>(w);
    if (!view) return;
    // The column lays its rows out, and measures them, before the next paint; the row's
    // place is needed now.
    view->OnRelayout(view->GetWindowRect());
    const CRect shown = view->GetClientRect(), rc = row->GetWindowRect();
    if (rc.bottom <= shown.bottom) return;
    const int spacing = row->GetLayoutParam()->extend.top.toPixelSize(row->GetScale());
    // The furthest origin that still fills the view; 0 when the content is shorter than the view.
    const int end = std::max(0, view->GetViewSize().cy - shown.Height());
    const CPoint origin = view->GetViewOrigin();
    // Scrolls down by what is cut off plus the spacing, but not past the end. With the view's
    // bottom at 600, the row's at 640, a spacing of 10 and an origin of 0, the new origin is 50,
    // or end if that is smaller.
    view->SetViewOrigin(CPoint(origin.x, std::min(end, origin.y + rc.bottom - shown.bottom + spacing)));
}

// A resolution list item's data: the height in the high and the width in the low 16
// bits, so that -1 x -1 gives -1 ("自动").
int SizeData(int width, int height)
{
    // The arithmetic is unsigned so that the shift of a negative height wraps in a defined way.
    // 1920 x 1080 gives 1080 * 65536 + 1920 = 70780800, which the video part's OnOptionChanged
    // splits again with a mask and a shift.
    return static_cast<int32_t>(static_cast<uint32_t>(height) * 65536u + (static_cast<uint32_t>(width) & 0xFFFFu));
}

}  // namespace

// ---- shared helpers ---------------------------------------------------------------------------------
const std::map<int, std::wstring>& ChannelNames()
{
    static const std::map<int, std::wstring> names{{1, L"单声道"}, {2, L"双声道"}, {3, L"三声道"}, {4, L"四声道"},
                                                   {5, L"五声道"}, {6, L"六声道"}, {7, L"七声道"}, {8, L"八声道"}};
    return names;
}

// Selects the first item whose data equals value and returns 1; without a list or a match it
// returns 0 and leaves the selection alone. Callers that must not trigger change handlers mute the
// list first, as SelectMuted does.
int SelectItemByData(SComboBoxEx* list, int value)
{
    if (!list) return 0;
    for (int i = 0; i < list->GetCount(); ++i)
        if (static_cast<int32_t>(list->GetItemData(i)) == value) {
            list->SetCurSel(i);
            return 1;
        }
    return 0;
}

int ClampVideoSide(int value)
{
    // Both limits are even, so rounding an odd number down cannot leave the range: 1081 gives
    // 1080, 3 gives 2, 1 gives 2 and 9999 gives 5000.
    value = std::clamp(value, 2, 5000);
    return value - value % 2;
}

int StepVideoSide(int value, int step)
{
    // The clamp also covers a side that was never set: -1 plus 1 is 0, which becomes 2. At 5000 a
    // step up changes nothing.
    return std::clamp(value + step, 2, 5000);
}

// Refills only when the list is empty or was filled under another tag. The tag names what the
// items depend on, such as the format or codec id, so a reload after an unrelated change keeps the
// items. Items that depend on something else need a tag that changes with it, or the old ones
// stay.
void SPartOptionBase::FillList(SComboBoxEx* list, int tag, const std::vector<std::pair<std::wstring, int>>& items)
{
    if (!list) return;
    if (list->GetCount() > 0 && static_cast<int>(list->GetUserData()) == tag) return;
    ReplaceItems(list, tag, items);
}

void SPartOptionBase::ReplaceItems(SComboBoxEx* list, int tag, const std::vector<std::pair<std::wstring, int>>& items)
{
    if (!list) return;
    // Emptying and refilling would otherwise raise selection changes that the option handlers take
    // for the user's choice. The selection is not restored here: the caller selects the record's
    // value afterwards.
    list->GetEventSet()->setMutedState(true);
    list->ResetContent();
    for (const auto& [text, data] : items) list->InsertItem(list->GetCount(), text.c_str(), -1, data);
    // Remembered for the comparison in FillList.
    list->SetUserData(static_cast<ULONG_PTR>(tag));
    list->GetEventSet()->setMutedState(false);
}

// ---- SPartOptionBase --------------------------------------------------------------------------------
void SPartOptionBase::BindCommon()
{
    // Finds the controls that both parts share and connects their events. It has to run before the
    // first LoadOptions, which ends in LoadCommon and writes to these controls. A control that is
    // not found stays null, and the later code tests for that.
    const auto& n = ControlNames;
    m_folderKind = FindChild2<SComboBoxEx>(n.combo_output_dir);
    m_customOutput = FindChild(n.custom_output);
    m_customFolder = FindChild(n.edit_custom_output_dir);
    m_volumeSlider = FindChild2<SSliderBar>(n.sldr_out_volume);
    m_volumeEdit = FindChild2<SCtrlEditEx>(n.edit_out_volume);
    m_volumeUp = FindChild(n.btn_volume_up);
    m_volumeDown = FindChild(n.btn_volume_down);
    if (m_folderKind)
        m_folderKind->GetEventSet()->subscribeEvent(EVT_CB_SELCHANGE, &SPartOptionBase::OnFolderKindChanged, this);
    for (SWindow* w : {m_volumeUp, m_volumeDown})
        if (w) w->GetEventSet()->subscribeEvent(EVT_CMD, &SPartOptionBase::OnVolumeChanged, this);
    if (m_volumeSlider)
        m_volumeSlider->GetEventSet()->subscribeEvent(EVT_SLIDER_POS, &SPartOptionBase::OnVolumeChanged, this);
    if (m_volumeEdit)
        m_volumeEdit->GetEventSet()->subscribeEvent(EVT_EDIT_STATE_CHANGED, &SPartOptionBase::OnVolumeChanged, this);
    if (SWindow* w = FindChild(n.btn_set_output_dir))
        w->GetEventSet()->subscribeEvent(EVT_CMD, &SPartOptionBase::OnChooseFolder, this);
    if (SWindow* w = FindChild(n.btn_open_output_dir))
        w->GetEventSet()->subscribeEvent(EVT_CMD, &SPartOptionBase::OnOpenFolder, this);
}

// Shows the record's volume and folder in the controls, with events muted throughout, so that
// handlers may call it through Reload without being triggered again.
void SPartOptionBase::LoadCommon(OutputOptions& o)
{
    const int volume = o.effects.volume;
    if (m_volumeSlider) {
        m_volumeSlider->GetEventSet()->setMutedState(true);
        m_volumeSlider->SetValue(volume);
        m_volumeSlider->GetEventSet()->setMutedState(false);
    }
    // What the user is typing stays until the edit leaves its editing state.
    if (m_volumeEdit && !m_volumeEdit->IsEditing()) SetTextMuted(m_volumeEdit, std::to_wstring(volume));
    // The buttons go grey at the ends of the range 1 to 200, the same limits that OnVolumeChanged
    // clamps to.
    if (m_volumeUp) m_volumeUp->EnableWindow(volume < 200 ? TRUE : FALSE, TRUE);
    if (m_volumeDown) m_volumeDown->EnableWindow(volume > 1 ? TRUE : FALSE, TRUE);
    SelectMuted(m_folderKind, o.keepSourceFolder ? 1 : 0);
    // During the first load m_initialised is still false, so a row that the stored settings bring
    // out does not scroll the column.
    ShowRow(m_customOutput, !o.keepSourceFolder, m_initialised);
    if (m_customFolder) {
        // Once is enough, and the first load is the one made before OnInit sets m_initialised.
        if (!m_initialised) DisableEditContextMenus(m_customFolder);
        SetTextMuted(m_customFolder, o.customFolder);
        m_customFolder->SetToolTipText(o.customFolder.c_str());
    }
}

// Serves the two buttons, the slider and the edit, told apart by the sender. Whatever the source,
// the new value goes into the record first and Reload then brings the other controls in line with
// it.
bool SPartOptionBase::OnVolumeChanged(EventArgs* evt)
{
    OutputOptions* o = Options();
    if (!o) return true;
    // A reference into the controller's settings, so each assignment below changes the stored
    // volume directly.
    int& volume = o->effects.volume;
    if (evt->Sender() == m_volumeUp) volume = std::min(volume + 1, 200);
    else if (evt->Sender() == m_volumeDown) volume = std::max(volume - 1, 1);
    else if (m_volumeSlider && evt->Sender() == m_volumeSlider) volume = std::clamp(m_volumeSlider->GetValue(), 1, 200);
    else if (m_volumeEdit && evt->Sender() == m_volumeEdit) {
        // The typed value counts once editing ends; its start changes nothing.
        if (evt->GetID() != EVT_EDIT_STATE_CHANGED || static_cast<SEvtEditStateChanged*>(evt)->bEditing) return true;
        // Nothing or no number typed: the volume stays as it was, and is shown again.
        int typed = 0;
        // Clamped because any number can be typed: 0 becomes 1 and 999 becomes 200.
        if (TypedNumber(m_volumeEdit, typed)) volume = std::clamp(typed, 1, 200);
    }
    Reload();
    return true;
}

bool SPartOptionBase::OnFolderKindChanged(EventArgs*)
{
    OutputOptions* o = Options();
    if (!o || !m_folderKind) return true;
    const int sel = m_folderKind->GetCurSel();
    // Item data 1 stands for the source folder and 0 for the custom one, as FillFolderKinds set
    // them; without a selection the record stays as it is.
    if (sel >= 0) o->keepSourceFolder = m_folderKind->GetItemData(sel) != 0;
    Reload();
    return true;
}

bool SPartOptionBase::OnChooseFolder(EventArgs*)
{
    OutputOptions* o = Options();
    if (!o) return true;
    // The dialog starts from the current custom folder and works on a copy. The copy is written
    // back whatever the call returns, so it must hold the folder to use in every case.
    std::wstring folder = o->customFolder;
    (void)SelectOutputFolder(folder);
    o->customFolder = folder;
    Reload();
    return true;
}

bool SPartOptionBase::OnOpenFolder(EventArgs*)
{
    OutputOptions* o = Options();
    if (!o) return true;
    // With outputs kept beside their sources there is no single folder to open, so the name is
    // left empty and the next line returns. That test also protects folder.back(), which needs at
    // least one character.
    const std::wstring folder = o->keepSourceFolder ? std::wstring() : o->customFolder;
    if (folder.empty()) return true;
    (void)CreateDirectoryTree(folder.back() == L'/' ? folder : folder + L"/");
    struct stat st {};
    if (::stat(WideToUtf8(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SDlgTipChina dlg(L"提示", L"确定", L"");
        dlg.AddText(L"无法打开此文件夹，请检查权限！");
        dlg.DoModal(ModalDialogRegistry::Instance().TopModalOwner());
    }
    ::ShellExecuteW(HostView()->m_hWnd, L"explore", folder.c_str(), nullptr, folder.c_str(), SW_SHOW);
    return true;
}

// ---- SPartOptionAudio -------------------------------------------------------------------------------
void SPartOptionAudio::OnInit(UINT, WPARAM, LPARAM)
{
    const auto& n = ControlNames;
    // The order title, artist, album, style, date is shared by index with ShowTags and
    // OnTagEdited; a change here has to be made in both.
    const wchar_t* tagNames[5] = {n.edit_id3_title, n.edit_id3_artist, n.edit_id3_album, n.edit_id3_style,
                                  n.edit_id3_date};
    for (int i = 0; i < 5; ++i) {
        m_tagEdits[i] = FindChild(tagNames[i]);
        if (!m_tagEdits[i]) continue;
        m_tagEdits[i]->GetEventSet()->subscribeEvent(EVT_RE_NOTIFY, &SPartOptionAudio::OnTagEdited, this);
        m_tagEdits[i]->GetEventSet()->subscribeEvent(EVT_SETFOCUS, &SPartOptionAudio::OnEditFocus, this);
        m_tagEdits[i]->GetEventSet()->subscribeEvent(EVT_KILLFOCUS, &SPartOptionAudio::OnEditFocus, this);
        DisableEditContextMenus(m_tagEdits[i]);
    }
    if (SWindow* help = FindChild(n.btn_id3help))
        help->GetEventSet()->subscribeEvent(EVT_CMD, &SPartOptionAudio::OnId3Help, this);
    m_format = FindChild2<SComboBoxExSwadSb>(n.combo_output_ext);
    m_sampleRate = FindChild2<SComboBoxExSwadSb>(n.cbbx_out_samplerate);
    m_quality = FindChild2<SComboBoxExSwadSb>(n.cbbx_out_quality);
    m_channels = FindChild2<SComboBoxExSwadSb>(n.cbbx_out_channel);
    for (SComboBoxEx* c : {m_format, m_sampleRate, m_quality, m_channels})
        if (c) c->GetEventSet()->subscribeEvent(EVT_CB_SELCHANGE, &SPartOptionAudio::OnOptionChanged, this);
    // The shared controls must be bound before LoadOptions below fills them.
    BindCommon();
    CBllMain* controller = GetController();
    // Without a controller m_initialised stays false, so the first later load still fills the
    // format and folder lists.
    if (!controller) return;
    LoadOptions(controller->Settings().audio);
    ShowTags(controller->Files().GetCurrentItem());
    // Set last: until then LoadOptions fills the fixed lists and LoadCommon does not scroll.
    m_initialised = true;
}

// Shows the tags of item in the five edits; without an item they are emptied and disabled, so
// nothing can be typed that has no file to go to.
void SPartOptionAudio::ShowTags(const std::shared_ptr<CFileInfo>& item)
{
    const std::wstring texts[5] = {item ? item->tags.GetTitle(L"") : L"", item ? item->tags.GetArtist(L"") : L"",
                                   item ? item->tags.GetAlbum(L"") : L"", item ? item->tags.GetGenre(L"") : L"",
                                   item ? item->tags.GetDate(L"") : L""};
    for (int i = 0; i < 5; ++i) {
        // Muted, or OnTagEdited would write the shown texts into the controller's current item.
        SetTextMuted(m_tagEdits[i], texts[i]);
        if (m_tagEdits[i]) m_tagEdits[i]->EnableWindow(item ? TRUE : FALSE, TRUE);
    }
}

// Kind 0 selects the audio formats; the video part passes 1. The list does not depend on other
// options, so it is filled without a tag comparison.
void SPartOptionAudio::FillFormatCombo() { ReplaceItems(m_format, FormatIdNone, FormatItems(0)); }

void SPartOptionAudio::FillFolderCombo() { FillFolderKinds(m_folderKind); }

// Brings every control in line with the record. The lists are filled first and selected
// afterwards, because a refill drops the selection. All handlers of this part end here after
// changing the record, so the record stays the only source of what is shown.
void SPartOptionAudio::LoadOptions(OutputOptions& o)
{
    if (!m_initialised) {
        FillFormatCombo();
        FillFolderCombo();
    }
    const FormatInfo format = FindFormatById(o.formatId);
    const char* encoderName = GetAudioEncoderName(format.id);
    // A format without an encoder name yields null, from which a std::string must not be built;
    // the empty string leads to lists with the automatic item only.
    const std::string encoder = encoderName ? encoderName : "";
    const bool ask = EncoderListsWanted(o);
    // The tag is the format id once the encoder is asked, else kUnaskedFill. When FFmpeg becomes
    // available the tag differs from the stored one, so the next load replaces the short list
    // although the format is the same.
    FillList(m_sampleRate, ask ? o.formatId : kUnaskedFill, SampleRateItems(ask ? encoder : ""));
    FillList(m_channels, ask ? o.formatId : kUnaskedFill, ChannelItems(ask ? encoder : ""));
    // The first codec preset decides the qualities; a format without presets uses the automatic
    // one.
    FillList(m_quality, o.formatId,
             QualityItems(format.codecPresets.empty() ? AutomaticCodecPreset : format.codecPresets.front()));
    for (auto [list, value] : {std::pair{m_format, o.formatId}, std::pair{m_sampleRate, o.sampleRate},
                               std::pair{m_channels, o.channels}, std::pair{m_quality, o.quality}}) {
        SelectMuted(list, value);
    }
    // Quality cannot be chosen for wav, so its list is disabled there.
    if (m_quality) m_quality->EnableWindow(o.formatId != FormatIdWav ? TRUE : FALSE, TRUE);
    LoadCommon(o);
}

// Points into the controller's settings, not to a copy: what the handlers write is the stored
// setting at once. Null while there is no controller, which each handler tests.
OutputOptions* SPartOptionAudio::Options()
{
    CBllMain* controller = GetController();
    return controller ? &controller->Settings().audio : nullptr;
}

void SPartOptionAudio::Reload()
{
    if (OutputOptions* o = Options()) LoadOptions(*o);
}

bool SPartOptionAudio::OnOptionChanged(EventArgs* evt)
{
    OutputOptions* o = Options();
    auto* list = static_cast<SComboBoxEx*>(evt->Sender());
    // Without a selected item there is no data to read, and the record is left alone.
    if (!o || !list || list->GetCurSel() < 0) return true;
    const int data = static_cast<int32_t>(list->GetItemData(list->GetCurSel()));
    if (list == m_format) {
        // Picking the format that is already chosen keeps the options that depend on it.
        if (data != o->formatId) {
            o->formatId = data;
            // The old values may not exist for the new format's encoder, so all three return to
            // automatic.
            o->quality = o->channels = o->sampleRate = kAutomatic;
        }
    } else if (list == m_quality) {
        o->quality = data;
    } else if (list == m_channels) {
        o->channels = data;
    } else if (list == m_sampleRate) {
        o->sampleRate = data;
    }
    // Reloads even when nothing changed, since a new format also changes the items of the
    // dependent lists.
    LoadOptions(*o);
    return true;
}

bool SPartOptionAudio::OnTagEdited(EventArgs* evt)
{
    auto* notice = static_cast<EventRENotify*>(evt);
    CBllMain* controller = GetController();
    // Of the edit's notices only code 0x300 goes on to store text; the others are ignored.
    if (!controller || notice->iNotify != 0x300) return true;
    auto item = controller->Files().GetCurrentItem();
    if (!item) return true;
    const std::wstring text = evt->Sender()->GetWindowText().c_str();
    SWindow* s = evt->Sender();
    // The tags are written into the current file's item at each such notice, so no separate save
    // step is needed. The indexes follow the order set up in OnInit.
    if (s == m_tagEdits[0]) item->tags.SetTitle(text);
    else if (s == m_tagEdits[1]) item->tags.SetArtist(text);
    else if (s == m_tagEdits[2]) item->tags.SetAlbum(text);
    else if (s == m_tagEdits[3]) item->tags.SetGenre(text);
    else if (s == m_tagEdits[4]) item->tags.SetDate(text);
    return true;
}

bool SPartOptionAudio::OnEditFocus(EventArgs* evt)
{
    // One handler serves both focus events; the edit's check state is on exactly while it has the
    // focus.
    evt->Sender()->SetCheck(evt->GetID() == EVT_SETFOCUS ? TRUE : FALSE);
    return true;
}

bool SPartOptionAudio::OnId3Help(EventArgs*)
{
    SDlgTipChina dlg(L"提示", L"确定", L"");
    dlg.AddText(L"ac3、amr、m4r、wav格式不支持修改ID3信息");
    dlg.DoModal(ModalDialogRegistry::Instance().TopModalOwner());
    return true;
}

// ---- SPartOptionVideo -------------------------------------------------------------------------------
void SPartOptionVideo::OnInit(UINT, WPARAM, LPARAM)
{
    const auto& n = ControlNames;
    m_format = FindChild2<SComboBoxExSwadSb>(n.combo_output_ext);
    m_fps = FindChild2<SComboBoxExSwadSb>(n.cbx_video_fps);
    m_dimension = FindChild2<SComboBoxExSwadSb>(n.cbx_video_dimension);
    m_codec = FindChild2<SComboBoxExSwadSb>(n.cbx_audio_decoder);
    m_sampleRate = FindChild2<SComboBoxExSwadSb>(n.cbbx_out_samplerate);
    m_quality = FindChild2<SComboBoxExSwadSb>(n.cbbx_out_quality);
    m_channels = FindChild2<SComboBoxExSwadSb>(n.cbbx_out_channel);
    // One handler serves all seven lists and tells them apart by the sender.
    for (SComboBoxEx* c : {m_format, m_fps, m_dimension, m_codec, m_sampleRate, m_quality, m_channels})
        if (c) c->GetEventSet()->subscribeEvent(EVT_CB_SELCHANGE, &SPartOptionVideo::OnOptionChanged, this);
    m_customSize = FindChild(n.wnd_custom_resolution);
    m_width = FindChild2<SCtrlEditEx>(n.edit_width);
    m_height = FindChild2<SCtrlEditEx>(n.edit_height);
    for (SCtrlEditEx* e : {m_width, m_height})
        if (e) {
            e->GetEventSet()->subscribeEvent(EVT_RE_NOTIFY, &SPartOptionVideo::OnCustomSizeChanged, this);
            e->GetEventSet()->subscribeEvent(EVT_EDIT_STATE_CHANGED, &SPartOptionVideo::OnCustomSizeChanged, this);
        }
    // The step buttons share the edits' handler, which knows them by control name because they are
    // not kept as members.
    for (const wchar_t* name : {n.btn_width_up, n.btn_width_down, n.btn_height_up, n.btn_height_down})
        if (SWindow* b = FindChild(name))
            b->GetEventSet()->subscribeEvent(EVT_CMD, &SPartOptionVideo::OnCustomSizeChanged, this);
    BindCommon();
    CBllMain* controller = GetController();
    if (!controller) return;
    LoadOptions(controller->Settings().video);
    // As in the audio part, set only after the first load, which relies on it being false.
    m_initialised = true;
}

void SPartOptionVideo::FillFormatCombo() { ReplaceItems(m_format, FormatIdNone, FormatItems(1)); }

void SPartOptionVideo::FillFolderCombo() { FillFolderKinds(m_folderKind); }

// Works like the audio part's version, with two levels of dependence: frame rates, sizes and
// codecs follow the container format, while sample rates, channels and qualities follow the codec
// chosen within it.
void SPartOptionVideo::LoadOptions(OutputOptions& o)
{
    if (!m_initialised) {
        FillFormatCombo();
        FillFolderCombo();
    }
    const FormatInfo format = FindFormatById(o.formatId);
    // Points into the local format, so it is valid only until this method returns. Null for a
    // format without container presets, which leaves the frame rate list with its automatic item
    // and the size list with automatic and custom.
    const VideoContainerPreset* container = format.containerPresets.empty() ? nullptr : &format.containerPresets.front();
    std::vector<std::pair<std::wstring, int>> fps, sizes, codecs;
    if (container) {
        for (int rate : container->frameRates) fps.emplace_back(std::to_wstring(rate) + L" FPS", rate);
        for (const auto& r : container->resolutions) sizes.emplace_back(r.text, SizeData(r.width, r.height));
    }
    fps.emplace_back(L"自动", kAutomatic);
    sizes.emplace_back(L"自动", kAutomatic);
    sizes.emplace_back(L"自定义", kCustomSize);
    for (const auto& preset : format.codecPresets) codecs.emplace_back(preset.name, preset.id);
    FillList(m_fps, o.formatId, fps);
    FillList(m_dimension, o.formatId, sizes);
    FillList(m_codec, o.formatId, codecs);
    // Taken from the record, so it reflects the codec chosen last; id 0 means that there is no
    // preset.
    const AudioCodecPreset preset = o.GetCodecPreset();
    const std::string encoder = WideToUtf8(preset.encoder);
    const bool ask = EncoderListsWanted(o);
    // Tagged with the codec and not the format: two codecs of one container can differ in rates
    // and channels, so a change of codec alone has to refill these lists.
    FillList(m_sampleRate, ask ? preset.id : kUnaskedFill, SampleRateItems(ask ? encoder : ""));
    FillList(m_channels, ask ? preset.id : kUnaskedFill, ChannelItems(ask ? encoder : ""));
    FillList(m_quality, preset.id, QualityItems(preset));

    // The custom flag wins over the numbers: a custom 1280 x 720 shows the custom item even if the
    // list has an entry of that size. An automatic size of -1 x -1 packs to -1 and so finds the
    // automatic item.
    const int sizeData = o.customSize ? kCustomSize : SizeData(o.width, o.height);
    for (auto [list, value] : {std::pair{m_format, o.formatId}, std::pair{m_fps, o.fps},
                               std::pair{m_dimension, sizeData}, std::pair{m_codec, preset.id},
                               std::pair{m_sampleRate, o.sampleRate}, std::pair{m_channels, o.channels},
                               std::pair{m_quality, o.quality}}) {
        SelectMuted(list, value);
    }
    // Without a codec preset (no codec chosen yet) the soundtrack's options cannot be set;
    // a video format is never wav, so quality follows the preset alone.
    const BOOL hasPreset = preset.id != 0 ? TRUE : FALSE;
    if (m_sampleRate) m_sampleRate->EnableWindow(hasPreset, TRUE);
    if (m_channels) m_channels->EnableWindow(hasPreset, TRUE);
    if (m_quality) m_quality->EnableWindow(hasPreset && o.formatId != FormatIdWav ? TRUE : FALSE, TRUE);
    // Visible only for a custom size, and scrolled into view only when the user's choice brings it
    // out, not during the first load.
    ShowRow(m_customSize, o.customSize, m_initialised);
    // An edit being typed in keeps the user's text.
    if (m_width && !m_width->IsEditing()) SetTextMuted(m_width, o.width > 0 ? std::to_wstring(o.width) : L"");
    if (m_height && !m_height->IsEditing()) SetTextMuted(m_height, o.height > 0 ? std::to_wstring(o.height) : L"");
    LoadCommon(o);
}

OutputOptions* SPartOptionVideo::Options()
{
    CBllMain* controller = GetController();
    return controller ? &controller->Settings().video : nullptr;
}

void SPartOptionVideo::Reload()
{
    if (OutputOptions* o = Options()) LoadOptions(*o);
}

bool SPartOptionVideo::OnOptionChanged(EventArgs* evt)
{
    OutputOptions* o = Options();
    auto* list = static_cast<SComboBoxEx*>(evt->Sender());
    if (!o || !list || list->GetCurSel() < 0) return true;
    const int data = static_cast<int32_t>(list->GetItemData(list->GetCurSel()));
    // Looked up before the branches below can change formatId; the codec branch searches this
    // format's presets for the picked id.
    const FormatInfo format = FindFormatById(o->formatId);
    if (list == m_format) {
        // Another container keeps the picture's frame rate and size, which every container
        // offers alike; the soundtrack's codec and its options belong to the container.
        // Re-picking the chosen format keeps everything.
        if (data != o->formatId) {
            o->formatId = data;
            o->sampleRate = o->channels = o->quality = kAutomatic;
            // No codec until the user picks one: the container's own choice.
            o->audioCodec.clear();
        }
    } else if (list == m_fps) {
        o->fps = data;
    } else if (list == m_dimension) {
        // Any other entry of the list ends the custom mode, which also hides the width and height
        // row at the reload.
        o->customSize = data == kCustomSize;
        if (data == kAutomatic) {
            o->width = o->height = kAutomatic;
        } else if (data == kCustomSize) {
            // A size already set is the starting point: after 1280 x 720 the custom fields begin
            // with 1280 and 720. Only a side that is automatic, or otherwise below 1, gets the
            // default.
            if (o->width < 1) o->width = 1920;
            if (o->height < 1) o->height = 1080;
        } else {
            // Undoes SizeData: 70780800 gives 1920 in the low 16 bits and 1080 in the high ones.
            o->width = data & 0xFFFF;
            o->height = (data >> 16) & 0xFFFF;
        }
    } else if (list == m_codec) {
        // The codec is stored by its encoder name while the list carries preset ids, so the id is
        // looked up first. Picking the codec already in use matches no preset here and keeps its
        // sample rate, channels and quality.
        for (const auto& preset : format.codecPresets)
            if (preset.id == data && preset.encoder != o->audioCodec) {
                o->audioCodec = preset.encoder;
                o->sampleRate = o->channels = o->quality = kAutomatic;
            }
    } else if (list == m_sampleRate) {
        o->sampleRate = data;
    } else if (list == m_channels) {
        o->channels = data;
    } else if (list == m_quality) {
        o->quality = data;
    }
    LoadOptions(*o);
    return true;
}

// Handles both edits and the four step buttons. An edit passes through three stages: the start of
// editing saves the old size, each change stores the number as typed, and the end either tidies
// that number or restores the saved one.
bool SPartOptionVideo::OnCustomSizeChanged(EventArgs* evt)
{
    OutputOptions* o = Options();
    if (!o) return true;
    const SStringW name = evt->Sender()->GetName();
    const auto& n = ControlNames;
    SWindow* sender = evt->Sender();
    if (sender == m_width || sender == m_height) {
        int& side = sender == m_width ? o->width : o->height;
        // Kept in a member because the start and the end of editing arrive as separate events.
        int& before = sender == m_width ? m_widthBefore : m_heightBefore;
        int typed = 0;
        // Zero counts as unusable, like an empty field, so it never reaches the record from the
        // edits.
        const bool usable = TypedNumber(sender, typed) && typed > 0;
        if (evt->GetID() == EVT_RE_NOTIFY) {
            // Each usable change is stored as typed; the edit keeps the text while it is
            // edited.
            if (static_cast<EventRENotify*>(evt)->iNotify != 0x300) return false;
            // Not clamped yet, as the user may be halfway through a number. Deleting "1920" from
            // the end stores 192, 19 and 1, and the empty field stores nothing; if editing ends
            // there, the saved 1920 replaces the 1.
            if (usable) side = typed;
        } else if (evt->GetID() == EVT_EDIT_STATE_CHANGED && static_cast<SEvtEditStateChanged*>(evt)->bEditing) {
            before = side;  // what an unusable entry goes back to
            return false;
        } else if (evt->GetID() == EVT_EDIT_STATE_CHANGED) {
            // Editing ended: nothing, no number or 0 goes back to the size editing began
            // with; any other size is brought into the range encoders take and made even,
            // and the edit shows the size that is used.
            if (usable) side = ClampVideoSide(typed);
            else if (before > 0) side = before;
        } else {
            // Other events of the edits end here, before the size could be marked as custom.
            return false;
        }
    } else if (name == n.btn_width_up) o->width = StepVideoSide(o->width, 1);
    else if (name == n.btn_width_down) o->width = StepVideoSide(o->width, -1);
    else if (name == n.btn_height_up) o->height = StepVideoSide(o->height, 1);
    else if (name == n.btn_height_down) o->height = StepVideoSide(o->height, -1);
    // Reached only after a change notice, the end of editing or a button. The edits are filled
    // with muted events in LoadOptions, so merely showing an automatic size does not turn it into
    // a custom one.
    o->customSize = true;
    // Shows the stored result: an edit still being typed in keeps its text, while one that has
    // been left shows the corrected size, such as 1080 after "1081".
    LoadOptions(*o);
    return true;
}
