#pragma once
// The hook of a plain conversion: names the run after its input, reports read
// and write progress every few packets, thins decoded video onto a frame grid
// derived from the input's frame rate, and stops the machine once the owner's
// run flag is cleared.
#include <cstdint>
#include <string>

#include "ConvertStateMachine.h"

class MediaConverter;

class ConvertHook : public IStateMachineHook {
public:
    int StatePrepare(ConvertStateMachine& machine) override;

    MediaConverter* m_owner = nullptr;  // not owned
    int64_t m_lastKeptFrame = -1;
    std::wstring m_name;
    int32_t m_readCountdown = 0;
    int32_t m_writeCountdown = 0;
    AVRational m_frameGrid{0, 0};       // seconds per output frame; 0/0 until known
};
