#pragma once
// The option parts of the main window's right-hand column:
//   SPartOptionAudio  modes 1 and 2: the tags of the selected file and the audio output
//                     options (format, sample rate, quality, channels, volume, folder)
//   SPartOptionVideo  modes 3 and 4: the video output options (format, frame rate,
//                     resolution or a custom size, the soundtrack's codec and its
//                     options, volume, folder)
// There is no apply step: every change goes at once into the controller's current
// OutputOptions, which are saved when the program ends. Lists changed from code are
// muted, so their handlers run on user input only. UI thread only.
#include <map>
#include <memory>
#include <string>

#include "PartWindow.h"

namespace SOUI {
class SComboBoxEx;
class SCtrlEditEx;
class SSliderBar;
class EventArgs;
}  // namespace SOUI
class CFileInfo;
struct OutputOptions;

// Channel count (1 to 8) to its name; an empty text for other counts.
const std::map<int, std::wstring>& ChannelNames();
// Selects the first item whose data equals value: 1, or 0 when none (selection kept).
int SelectItemByData(SOUI::SComboBoxEx* list, int value);
// A typed custom width or height: clamped to 2..5000 and made even (encoders need it).
int ClampVideoSide(int value);
// A custom width or height after an up (+1) or down (-1) press: one pixel at a time, kept
// in 2..5000, so a side typed out of range comes back on the next press. Odd sides are
// fine here: the conversion rounds them down to even.
int StepVideoSide(int value, int step);

// What both parts share: the volume row and the output-folder rows.
class SPartOptionBase : public ISCtrlPartHandler {
public:
    using ISCtrlPartHandler::ISCtrlPartHandler;
    void OnCommand(WORD, WORD, LPARAM) override {}
    LRESULT OnUserMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnCopyData(WPARAM, LPARAM) override {}
    // Shows the part's options again (the lists filled anew where they were waiting for FFmpeg).
    virtual void Reload() = 0;

protected:
    // The record this part edits: the audio modes' or the video modes' options, whichever
    // mode is current (a part reloaded while hidden must still show its own record).
    virtual OutputOptions* Options() = 0;
    void BindCommon();
    void LoadCommon(OutputOptions& options);
    // Rebuilds a list of (text, data) items unless it already holds them for tag.
    static void FillList(SOUI::SComboBoxEx* list, int tag, const std::vector<std::pair<std::wstring, int>>& items);
    // Rebuilds a list of (text, data) items and gives it the fill tag.
    static void ReplaceItems(SOUI::SComboBoxEx* list, int tag, const std::vector<std::pair<std::wstring, int>>& items);
    bool OnVolumeChanged(SOUI::EventArgs* evt);
    bool OnFolderKindChanged(SOUI::EventArgs* evt);
    bool OnChooseFolder(SOUI::EventArgs* evt);
    bool OnOpenFolder(SOUI::EventArgs* evt);

    bool m_initialised = false;
    SOUI::SComboBoxEx* m_folderKind = nullptr;
    SOUI::SWindow* m_customOutput = nullptr;
    SOUI::SWindow* m_customFolder = nullptr;
    SOUI::SSliderBar* m_volumeSlider = nullptr;
    SOUI::SCtrlEditEx* m_volumeEdit = nullptr;
    SOUI::SWindow* m_volumeUp = nullptr;
    SOUI::SWindow* m_volumeDown = nullptr;
};

class SPartOptionAudio : public SPartOptionBase {
public:
    using SPartOptionBase::SPartOptionBase;
    void OnInit(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void ShowTags(const std::shared_ptr<CFileInfo>& item);
    void LoadOptions(OutputOptions& options);
    // The audio output formats in table order (fill tag 97); the output-folder kinds.
    void FillFormatCombo();
    void FillFolderCombo();

    void Reload() override;

protected:
    OutputOptions* Options() override;
    bool OnOptionChanged(SOUI::EventArgs* evt);
    bool OnTagEdited(SOUI::EventArgs* evt);
    // The edit with the focus shows its highlighted frame (its check state).
    bool OnEditFocus(SOUI::EventArgs* evt);
    bool OnId3Help(SOUI::EventArgs* evt);

    SOUI::SComboBoxEx* m_format = nullptr;
    SOUI::SComboBoxEx* m_sampleRate = nullptr;
    SOUI::SComboBoxEx* m_quality = nullptr;
    SOUI::SComboBoxEx* m_channels = nullptr;
    SOUI::SWindow* m_tagEdits[5] = {};  // title, artist, album, genre, date
};

class SPartOptionVideo : public SPartOptionBase {
public:
    using SPartOptionBase::SPartOptionBase;
    void OnInit(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void LoadOptions(OutputOptions& options);
    // The video output formats in table order (fill tag 97); the output-folder kinds.
    void FillFormatCombo();
    void FillFolderCombo();

    void Reload() override;

protected:
    OutputOptions* Options() override;
    bool OnOptionChanged(SOUI::EventArgs* evt);
    bool OnCustomSizeChanged(SOUI::EventArgs* evt);

    SOUI::SComboBoxEx* m_format = nullptr;
    SOUI::SComboBoxEx* m_fps = nullptr;
    SOUI::SComboBoxEx* m_dimension = nullptr;
    SOUI::SComboBoxEx* m_codec = nullptr;
    SOUI::SComboBoxEx* m_sampleRate = nullptr;
    SOUI::SComboBoxEx* m_quality = nullptr;
    SOUI::SComboBoxEx* m_channels = nullptr;
    SOUI::SWindow* m_customSize = nullptr;
    SOUI::SCtrlEditEx* m_width = nullptr;
    SOUI::SCtrlEditEx* m_height = nullptr;
    int m_widthBefore = -1, m_heightBefore = -1;  // the sizes when their editing began
};
