#pragma once
// The CD-audio reader. A ".cda" file is a 44-byte RIFF record that names a track of the
// disc it lies on; the reader finds the drive of that disc, reads the track's raw CD-DA
// sectors and writes them as a 16-bit stereo 44,100 Hz WAV file.
//
//   CdRomDevice   the drive: table of contents, the track's span, chunked raw reads
//   CdaFile       the .cda record, its check, the rip and the WAV header
//   CAnalysisCda  the reader face (ISAAnalysis)
//
// The track number is checked against the disc: it must be one of the disc's tracks
// (whatever number the first one has) and an audio track, and its span must not be
// empty. Sectors go to the target as they are read, so a long track never sits whole in
// memory.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "readers/AnalysisFile.h"
#include "readers/AnalysisReader.h"
#include "win32/CdRom.h"

class CdRomDevice {
public:
    CdRomDevice() = default;
    ~CdRomDevice() { Close(); }
    CdRomDevice(const CdRomDevice&) = delete;
    CdRomDevice& operator=(const CdRomDevice&) = delete;

    static constexpr int ChunkSectors = 20;
    using SectorSink = std::function<bool(const uint8_t* data, size_t size)>;

    // "\\.\X:" of the drive the file lies on; empty when it lies on no CD drive.
    static std::wstring DevicePathFor(const std::wstring& filePath);
    // minutes x 4500 + seconds x 75 + frames - 150 of a TRACK_DATA address.
    static int64_t AddressToSector(const uint8_t address[4]);

    bool Open(const std::wstring& filePath);
    bool OpenDevice(const std::wstring& devicePath);
    bool ReadToc();
    // First sector and sector count of a track; false (with the message) for a track
    // the disc does not have, a data track or an empty span.
    bool TrackSpan(int track, int64_t& start, int64_t& count);
    // Reads the track's sectors in chunks of 20 and hands each chunk to sink. Only one
    // track is read at a time in the process.
    bool ReadTrack(int track, const SectorSink& sink);
    bool SetStop(bool stop);
    void Close();

    const std::wstring& Message() const { return m_message; }
    const CDROM_TOC& Toc() const { return m_toc; }

private:
    std::wstring m_message;
    std::wstring m_devicePath;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    CDROM_TOC m_toc {};
    std::atomic<bool> m_running{true};
};

class CdaFile {
public:
    static constexpr int SampleRate = 44100;
    static constexpr uint16_t Channels = 2;
    static constexpr uint16_t BytesPerSample = 2;

    bool Open(const std::wstring& path);
    bool ReadHeader();
    bool CheckHeader();
    bool RipTrack(const std::wstring& target);
    // The 46-byte header (fmt chunk of 18 bytes) for dataLength bytes of samples.
    bool WriteWavHeader(uint32_t dataLength, AnalysisFile& target);
    void SetStop(bool stop);

    AnalysisFile& File() { return m_file; }
    const std::wstring& Message() const { return m_message; }
    int TrackNumber() const { return m_trackNumber; }

private:
    AnalysisFile m_file;
    std::wstring m_message;
    uint32_t m_tag1 = 0, m_tag2 = 0, m_tag3 = 0;
    uint16_t m_version = 0;
    int16_t m_trackNumber = 0;
    uint32_t m_serial = 0, m_startSector = 0, m_lengthSectors = 0;
    uint8_t m_startAddress[3] = {}, m_lengthAddress[3] = {};
    CdRomDevice m_device;
    std::atomic<bool> m_running{true};
};

class CAnalysisCda : public ISAAnalysis {
public:
    int Open(const char* path) override;
    int Reserved(void* data, uint32_t count) override { return 0; }
    int Check() override;
    bool Convert(const char* target) override;
    const char* OutputExtension() override { return "wav"; }
    const char* LastError() override { return m_lastError.c_str(); }
    int SetStop(bool stop) override;

private:
    CdaFile m_cda;
    std::string m_lastError;
};
