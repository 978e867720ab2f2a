#pragma once
// The hook of MediaConverter::TitlePage: a still picture taken from a title
// file (the first frame at or after the still time) is put in front of the main
// input and shown for the title duration; the main input follows, its sound
// preceded by silence of the same length.
#include <cstdint>
#include <string>

#include "ConvertStateMachine.h"

class MediaConverter;

class TitlePageHook : public IStateMachineHook {
public:
    TitlePageHook() = default;
    ~TitlePageHook() override;
    TitlePageHook(const TitlePageHook&) = delete;
    TitlePageHook& operator=(const TitlePageHook&) = delete;

    int StatePrepare(ConvertStateMachine& machine) override;
    // Opens the title file (pass 1) or the main input again (pass 2) in place
    // of the current input. 0 or a negative error.
    int StateInit(ConvertStateMachine& machine);

    std::string m_titleFile;
    int64_t m_stillTime = 0;      // microseconds
    int64_t m_titleDuration = 0;  // microseconds
    uint8_t m_keepAspect = 0;
    int32_t m_rotation = 0;
    MediaConverter* m_owner = nullptr;  // not owned
    std::string m_savedSubtitle;  // the main input's burnt-in subtitles while the title is read
    std::wstring m_name;
    uint8_t m_titleFrameTaken = 0;
    uint8_t m_titleDrained = 0;
    int32_t m_writeCountdown = 0;
    int32_t m_pass = 0;
    AVFrame* m_heldFrame = nullptr;  // owned: the latest title frame before the still time
    int64_t m_totalDuration = 0;

private:
    // Turns the picture converter for the input just opened.
    void SetTurn(ConvertStateMachine& machine);
    // Gives the picture converter the burnt-in subtitles of the input just opened.
    void SwapSubtitles(ConvertStateMachine& machine);

    // The main input's turn as stream set-up made it, put back for pass 2.
    int32_t m_mainRotation = 0;
    uint8_t m_mainKeepAspect = 1;
};
