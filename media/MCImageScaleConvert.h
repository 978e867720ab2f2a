#pragma once
// The plain picture converter: scales and converts each decoded frame to the
// encoder's size and pixel format and moves its timestamp into the encoder's
// time base. It applies none of the job's picture edits; stream setup uses it
// where no filter graph is wanted.
#include "MCIImageConvert.h"

struct SwsContext;

class MCImageScaleConvert : public MCIImageConvert {
public:
    MCImageScaleConvert() = default;
    ~MCImageScaleConvert() override;
    MCImageScaleConvert(const MCImageScaleConvert&) = delete;
    MCImageScaleConvert& operator=(const MCImageScaleConvert&) = delete;

    int InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t firstPts) override;
    int SendFrameConvert(AVFrame* frame) override;
    int GetFrameConvert(AVFrame* frame) override;
    int Flush() override;

private:
    SwsContext* m_sws = nullptr;  // owned; rebuilt when the input's size or format changes
    AVFrame* m_pending = nullptr; // owned; the converted picture waiting to be taken
    int m_outWidth = 0, m_outHeight = 0, m_outFormat = -1;
    int m_inWidth = 0, m_inHeight = 0, m_inFormat = -1;
    int m_inTbNum = 0, m_inTbDen = 1, m_outTbNum = 0, m_outTbDen = 1;
    bool m_hasPending = false;
    bool m_flushed = false;
};
