// Tags and cover art through TagLib.
#include <gtest/gtest.h>

#include <taglib/tbytevectorstream.h>

#include "MediaFixture.h"
#include "TextUtil.h"
#include "tags/Base64.h"
#include "tags/CoverArtIO.h"
#include "tags/TagFile.h"

namespace {

using namespace bvtest;

// Checks tags and cover pictures on files written by WriteMedia, and the helpers beneath them on
// bytes in memory. Tone is the one-second sound put into those files, and ReadCover opens a path
// with a new TagFile, so a cover is judged by what is on disk. Tests that change a file do so in
// an inner scope, where the TagFile is saved and destroyed before the file is opened again.
Mix Tone()
{
    Mix mix;
    mix.Add(Sine(440).LevelDb(-10).For(1.0));
    return mix;
}

// Gives null for a file without a cover. The TagFile is gone on return, and callers go on using
// the picture's bytes after that.
std::unique_ptr<CoverPicture> ReadCover(const std::string& path)
{
    TagFile file;
    file.Open(Utf8ToWide(path));
    return CoverArtIO::Read(file);
}

TEST(TagFile, ReferenceOnlyForCoverCarryingExtensions)
{
    TempDir dir;
    WriteOptions o;
    o.tags.title = "Lied";
    o.tags.artist = "Sänger";
    std::string error;
    // The mixed case in the name shows that Extension() gives upper case and that the file is
    // still recognised.
    ASSERT_TRUE(WriteMedia(dir.File("a.Mp3"), Tone(), o, &error)) << error;
    ASSERT_TRUE(WriteMedia(dir.File("b.aac"), Tone(), {}, &error)) << error;
    TagFile mp3;
    mp3.Open(Utf8ToWide(dir.File("a.Mp3")));
    EXPECT_EQ(mp3.Extension(), L".MP3");
    ASSERT_TRUE(mp3.IsValid());
    EXPECT_EQ(mp3.Title(), L"Lied");
    EXPECT_EQ(mp3.Artist(), L"Sänger");
    EXPECT_EQ(mp3.Duration(), 1);
    EXPECT_GT(mp3.FileSize(), 1000);
    TagFile aac;
    aac.Open(Utf8ToWide(dir.File("b.aac")));
    // The file exists and holds sound; it is the extension that leaves the TagFile without a
    // reference. Getters, Save and the cover reader must then answer with empty, false and null.
    EXPECT_FALSE(aac.IsValid());
    EXPECT_EQ(aac.Title(), L"");
    EXPECT_FALSE(aac.Save());
    EXPECT_EQ(CoverArtIO::Read(aac), nullptr);
}

TEST(TagFile, SettersAndSave)
{
    TempDir dir;
    ASSERT_TRUE(WriteMedia(dir.File("s.flac"), Tone()));
    {
        TagFile f;
        f.Open(Utf8ToWide(dir.File("s.flac")));
        f.SetTitle(L"标题");
        f.SetAlbum(L"专辑");
        f.SetYear(2021);
        ASSERT_TRUE(f.Save());
    }
    TagFile f;
    f.Open(Utf8ToWide(dir.File("s.flac")));
    EXPECT_EQ(f.Title(), L"标题");
    EXPECT_EQ(f.Album(), L"专辑");
    EXPECT_EQ(f.Year(), 2021u);
}

TEST(CoverArt, ReadsTheCoverOfMp3FlacAndM4a)
{
    TempDir dir;
    for (const char* name : {"c.mp3", "c.flac", "c.m4a"}) {
        WriteOptions o;
        o.cover = CoverKind::Png;
        o.coverSize = 48;
        std::string error;
        ASSERT_TRUE(WriteMedia(dir.File(name), Tone(), o, &error)) << error;
        auto cover = ReadCover(dir.File(name));
        ASSERT_NE(cover, nullptr) << name;
        EXPECT_EQ(cover->width, 48) << name;
        EXPECT_EQ(cover->height, 48) << name;
    }
    ASSERT_TRUE(WriteMedia(dir.File("none.mp3"), Tone()));
    EXPECT_EQ(ReadCover(dir.File("none.mp3")), nullptr);
}

TEST(CoverArt, WritesAndReadsBackInEveryContainer)
{
    TempDir dir;
    WriteOptions withCover;
    withCover.cover = CoverKind::Png;
    withCover.coverSize = 40;
    ASSERT_TRUE(WriteMedia(dir.File("src.mp3"), Tone(), withCover));
    const auto source = ReadCover(dir.File("src.mp3"));
    ASSERT_NE(source, nullptr);
    // These containers keep pictures in different kinds of tags, so each is taken through the full
    // round of writing, saving and reading back.
    for (const char* name : {"w.mp3", "w.flac", "w.ogg", "w.m4a", "w.wma", "w.wav"}) {
        std::string error;
        ASSERT_TRUE(WriteMedia(dir.File(name), Tone(), {}, &error)) << name << ": " << error;
        {
            TagFile f;
            f.Open(Utf8ToWide(dir.File(name)));
            TagLib::ByteVector bytes(reinterpret_cast<const char*>(source->bytes.data()),
                                     static_cast<unsigned>(source->bytes.size()));
            // The cover holds a plain pointer to this local stream, so the stream has to live
            // until Write is done; here it also lasts through Save.
            TagLib::ByteVectorStream stream(bytes);
            CoverSource cover;
            cover.extension = ".jpg";  // the bytes say PNG, and they win
            cover.stream = &stream;
            CoverArtIO::Write(f, cover);
            ASSERT_TRUE(f.Save()) << name;
        }
        auto back = ReadCover(dir.File(name));
        ASSERT_NE(back, nullptr) << name;
        EXPECT_EQ(back->width, 40) << name;
        EXPECT_EQ(back->height, 40) << name;
        // Equal bytes show that the picture is stored as given and not encoded again.
        EXPECT_EQ(back->bytes, source->bytes) << name;
    }
}

TEST(CoverArt, PictureBlocksAreCheckedAgainstTheirLengths)
{
    TagLib::ByteVector data("IMAGEDATA", 9);
    TagLib::ByteVector block = BuildPictureBlock("image/png", 10, 20, 24, data);
    TagLib::ByteVector out;
    ASSERT_TRUE(ParsePictureBlock(block, out));
    EXPECT_EQ(out, data);
    // The width follows 4 bytes of type, 4 of MIME length, the 9 of "image/png" and 4 of the empty
    // description's length: 21 in all. The height comes 4 bytes later, at 25.
    EXPECT_EQ(block.toUInt(12 + 9, true), 10u);   // width
    EXPECT_EQ(block.toUInt(16 + 9, true), 20u);   // height, not the width again
    // A block with a description still gives its picture.
    TagLib::ByteVector described;
    // Built by hand, because BuildPictureBlock is given no description. The order is type, MIME,
    // description, four picture numbers and the data, each text and the data led by its big-endian
    // length.
    described.append(TagLib::ByteVector::fromUInt(3, true));
    described.append(TagLib::ByteVector::fromUInt(9, true));
    described.append(TagLib::ByteVector("image/png", 9));
    described.append(TagLib::ByteVector::fromUInt(5, true));
    described.append(TagLib::ByteVector("cover", 5));
    for (int i = 0; i < 4; ++i) described.append(TagLib::ByteVector::fromUInt(1, true));
    described.append(TagLib::ByteVector::fromUInt(9, true));
    described.append(data);
    ASSERT_TRUE(ParsePictureBlock(described, out));
    EXPECT_EQ(out, data);
    // Every cut of the block, and lengths that point past its end, give nothing.
    for (unsigned cut = 0; cut < described.size(); ++cut)
        EXPECT_FALSE(ParsePictureBlock(described.mid(0, cut), out)) << cut;
    TagLib::ByteVector lying = block;
    // Byte 7 is the low byte of the MIME length, so 9 becomes 255, far past the end of this
    // 50-byte block.
    lying[7] = char(0xFF);
    EXPECT_FALSE(ParsePictureBlock(lying, out));
}

TEST(CoverArt, MimeTypes)
{
    const struct { const char* ext; const char* mime; } cases[] = {
        {".png", "image/png"}, {".JPG", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".bmp", "image/bmp"},
        {".gif", "image/gif"}, {".tif", "image/tiff"}, {".xyz", "image/jpeg"}, {"", "image/jpeg"}};
    // Case does not matter, and an unknown or empty extension falls back to JPEG.
    for (const auto& c : cases) EXPECT_EQ(CoverMimeType(c.ext), TagLib::String(c.mime)) << c.ext;
    EXPECT_EQ(SniffMimeType(TagLib::ByteVector("\x89PNG\r\n", 6)), TagLib::String("image/png"));
    EXPECT_EQ(SniffMimeType(TagLib::ByteVector("\xFF\xD8\xFF\xE0", 4)), TagLib::String("image/jpeg"));
    // Unlike an extension, unknown bytes get no fallback: the answer is empty.
    EXPECT_TRUE(SniffMimeType(TagLib::ByteVector("abc", 3)).isEmpty());
    EXPECT_EQ(BitmapFromBytes(reinterpret_cast<const uint8_t*>("junk"), 4), nullptr);
    EXPECT_EQ(BitmapFromBytes(nullptr, 0), nullptr);
}

}  // namespace
