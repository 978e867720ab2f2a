#pragma once
// Cover art of an audio file, read and replaced through TagLib in the container its
// extension names: ID3v2 "APIC" (MP3, WAV), FLAC picture blocks, ASF "WM/Picture"
// (WMA), MP4 "covr" (M4A) and the Xiph field "METADATA_BLOCK_PICTURE" (OGG).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <taglib/tbytevector.h>
#include <taglib/tiostream.h>
#include <taglib/tstring.h>

#include "tags/TagFile.h"

// A decoded cover: the encoded bytes as stored and the picture's size.
struct CoverPicture {
    std::vector<uint8_t> bytes;
    int width = 0;
    int height = 0;
};

// What CoverArtIO::Write stores.
struct CoverSource {
    uint32_t width = 0;       // pixels; 0: taken from the image
    uint32_t colourDepth = 0; // bits per pixel, 0 when unknown
    TagLib::String extension; // of the image, with its dot (".png")
    TagLib::IOStream* stream = nullptr;  // the image bytes; not owned
};

class CoverArtIO {
public:
    // The first picture of the file's container, decoded; null when there is none or it
    // cannot be decoded.
    static std::unique_ptr<CoverPicture> Read(const TagFile& file);
    // Replaces the file's pictures by the source's image, in memory until TagFile::Save.
    static void Write(TagFile& file, const CoverSource& source);
};

// MIME type of an image by its dotted extension (compared upper-cased); image/jpeg when
// it is not known.
TagLib::String CoverMimeType(const TagLib::String& extension);
// MIME type by the image's leading bytes; empty when they are not recognised.
TagLib::String SniffMimeType(const TagLib::ByteVector& bytes);
TagLib::ByteVector ReadAllBytes(TagLib::IOStream* stream);
// Decodes an encoded picture; null when it cannot be decoded.
std::unique_ptr<CoverPicture> BitmapFromBytes(const uint8_t* bytes, std::size_t count);
// The picture data of a FLAC picture block; false when the block is shorter than the
// lengths it states.
bool ParsePictureBlock(const TagLib::ByteVector& block, TagLib::ByteVector& data);
// The picture block CoverArtIO::Write stores in the Xiph field.
TagLib::ByteVector BuildPictureBlock(const TagLib::String& mime, uint32_t width, uint32_t height, uint32_t depth,
                                     const TagLib::ByteVector& data);
