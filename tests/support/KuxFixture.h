#pragma once
// KUX fixtures: FLV segments laid into a (sparse) KUX file with the index
// records the reader expects — data from 0xE40000 on, each further segment at
// the next 64 KiB boundary, an index of 217-byte records at 0xA00000.
//
//   std::vector<std::string> flvs = {dir.File("a.flv"), dir.File("b.flv")};
//   KuxLayout layout;                       // the plain segmented form
//   ASSERT_TRUE(WriteKux(dir.File("x.kux"), flvs, layout, &err)) << err;
#include <cstdint>
#include <string>
#include <vector>

#include "MediaFixture.h"

namespace bvtest {

// How a KUX segment is written: FLV with H.264 pictures of width x height and
// AAC sound.
WriteOptions KuxSegmentOptions(int width = 96, int height = 64);

// Writes `mix` as `segments` FLV segments beside path (path + ".partN.flv")
// and a KUX file of them at path. False with a message on failure.
bool WriteKuxOf(const std::string& path, const Mix& mix, int segments, std::string* error = nullptr);

struct KuxLayout {
    bool oneFlv = false;         // one record marked "flv": the whole data area is one FLV
    char recordType = 'F';       // 'K' makes a file the reader refuses
    int declaredCount = 0;       // segment count written in the records; 0: the real count
    int64_t sizeDelta = 0;       // added to the file's final size (-1: one byte too short)
    bool dropLastSegment = false;// the file ends where the last segment's data would start
};

// Writes the segments' bytes into a new KUX file at path. False with a message
// when a segment cannot be read or the file cannot be written.
bool WriteKux(const std::string& path, const std::vector<std::string>& segments, const KuxLayout& layout = {},
              std::string* error = nullptr);

// Where segment i of such a file starts (the reader's own rule).
std::vector<int64_t> KuxSegmentStarts(const std::vector<int64_t>& sizes);

}  // namespace bvtest
