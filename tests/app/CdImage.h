#pragma once
// A disc image that stands in for a CD drive (see win32/CdRom.h): the table of contents,
// then the raw sectors. Audio sector i of the disc holds bytes that name it, so a test
// can tell which sectors were read and in which order. Plus the 44-byte .cda record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MediaFixture.h"
#include "win32/CdRom.h"

struct ImageTrack {
    int number;
    int startSector;
    bool data = false;
};

inline uint8_t SectorByte(int sector, size_t offset) { return static_cast<uint8_t>((sector * 7 + offset) & 0xFF); }

inline void SetAddress(TRACK_DATA& entry, int sector)
{
    const int frames = sector + 150;
    entry.Address[1] = static_cast<BYTE>(frames / 4500);
    entry.Address[2] = static_cast<BYTE>((frames / 75) % 60);
    entry.Address[3] = static_cast<BYTE>(frames % 75);
}

// content, when given, holds the disc's raw sectors from sector 0 (padded with zeros);
// otherwise every sector holds the SectorByte pattern.
inline bool WriteCdImage(const std::string& path, const std::vector<ImageTrack>& tracks, int leadOut,
                         const std::vector<uint8_t>& content = {})
{
    CDROM_TOC toc {};
    toc.FirstTrack = static_cast<BYTE>(tracks.front().number);
    toc.LastTrack = static_cast<BYTE>(tracks.back().number);
    for (size_t i = 0; i < tracks.size(); ++i) {
        toc.TrackData[i].TrackNumber = static_cast<BYTE>(tracks[i].number);
        toc.TrackData[i].Control = tracks[i].data ? 4 : 0;
        toc.TrackData[i].Adr = 1;
        SetAddress(toc.TrackData[i], tracks[i].startSector);
    }
    toc.TrackData[tracks.size()].TrackNumber = 0xAA;
    SetAddress(toc.TrackData[tracks.size()], leadOut);
    std::vector<uint8_t> bytes(sizeof toc + size_t(leadOut) * CDROM_RAW_SECTOR_SIZE);
    std::memcpy(bytes.data(), &toc, sizeof toc);
    if (!content.empty())
        std::memcpy(bytes.data() + sizeof toc, content.data(), std::min(content.size(), bytes.size() - sizeof toc));
    else
        for (int s = 0; s < leadOut; ++s)
            for (size_t k = 0; k < CDROM_RAW_SECTOR_SIZE; ++k)
                bytes[sizeof toc + size_t(s) * CDROM_RAW_SECTOR_SIZE + k] = SectorByte(s, k);
    return bvtest::WriteBytes(path, bytes);
}

inline bool WriteCdaRecord(const std::string& path, int track, bool valid = true)
{
    std::vector<uint8_t> r(44, 0);
    auto put32 = [&r](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) r[at + i] = uint8_t(v >> (8 * i)); };
    std::memcpy(&r[0], "RIFF", 4);
    put32(4, 36);
    std::memcpy(&r[8], valid ? "CDDA" : "WAVE", 4);
    std::memcpy(&r[12], "fmt ", 4);
    put32(16, 24);
    r[20] = 1;
    r[22] = static_cast<uint8_t>(track);
    put32(24, 0x12345678);
    return bvtest::WriteBytes(path, r);
}
