#pragma once
// A demuxer whose input is a custom byte source (MCIOBase): each
// initialisation opens one segment, named by the options "io" (the kind of
// source, "kux") and "index" (the segment number). The byte source, with its
// open file and parsed index, survives from one segment to the next.
#include <memory>

#include "MCDeMuxerBase.h"
#include "MCIOBase.h"

class MCDeMuxIO : public MCDeMuxerBase {
public:
    MCDeMuxIO() = default;
    ~MCDeMuxIO() override;

    // 0 or a negative error. The options dictionary is consumed.
    int InitDeMuxer(const char* url, AVDictionary** options) override;

    std::unique_ptr<MCIOBase> m_io;

private:
    void CloseSegment();
};
