#pragma once
// The states of the conversion machine. Each works on the machine's single
// packet, frame and subtitle and on its current stream slot, and chooses the
// next state from its result and from the state that sent the work here.
#include <cstdint>

#include "ConvertStateMachine.h"

class StateInit : public StateBase {
public:
    int StateHandle(ConvertStateMachine& machine) override;
    int StateId() override { return kStateInit; }

protected:
    // Runs after the input's streams are set up and before the header is
    // written: variants add streams of their own here. 0 or a negative error.
    virtual int AddOwnStreams(ConvertStateMachine& machine) { return 0; }
};

class StateDeMux : public StateBase {
public:
    int StateHandle(ConvertStateMachine& machine) override;
    int StateId() override { return kStateDeMux; }
    // Forgets the per-slot times and the taken offset (the offset is kept).
    void ResetTimes();

    int64_t m_lastPts[kStreamSlots] = {};       // microseconds
    int64_t m_lastDts[kStreamSlots] = {};       // microseconds
    int64_t m_expectedDts[kStreamSlots] = {};   // microseconds; AV_NOPTS_VALUE when unknown
    uint8_t m_offsetSet = 0;
    int64_t m_tsOffset = 0;                     // microseconds
    int32_t m_coverOutput = -1;
    int32_t m_readErrors = 0;                   // read failures in a row

private:
    void FixDiscontinuity(ConvertStateMachine& machine, int slot, AVPacket* packet);
};

class StateDeCode : public StateBase {
public:
    int StateHandle(ConvertStateMachine& machine) override;
    int StateId() override { return kStateDeCode; }
};

class StateConvert : public StateBase {
public:
    int StateHandle(ConvertStateMachine& machine) override;
    int StateId() override { return kStateConvert; }
};

class StateEnCode : public StateBase {
public:
    int StateHandle(ConvertStateMachine& machine) override;
    int StateId() override { return kStateEnCode; }
};

class StateMux : public StateBase {
public:
    int StateHandle(ConvertStateMachine& machine) override;
    int StateId() override { return kStateMux; }
};

class StateFlush : public StateBase {
public:
    int StateHandle(ConvertStateMachine& machine) override;
    int StateId() override { return kStateFlush; }

    int32_t m_cursor = -1;        // the slot drained last
    uint8_t m_coverPending = 0;   // the cursor's slot got the input's cover; drain it next
};

class StateError : public StateBase {
public:
    int StateHandle(ConvertStateMachine& machine) override;
    int StateId() override { return kStateError; }
};

// Consecutive read failures after which the input counts as broken.
constexpr int kMaxReadErrors = 32;
