// Reader helpers, the reader factory and Base64.
#include <gtest/gtest.h>

#include "MediaFixture.h"
#include "readers/AnalysisFile.h"
#include "readers/AnalysisReader.h"
#include "readers/ReaderText.h"
#include "tags/Base64.h"

namespace {

TEST(ReaderText, Extensions)
{
    // The last dot counts, and only when it comes after the last separator, slash or backslash:
    // "/a.b/song" has no extension. A name that is nothing but ".ape" does have one. The case is
    // kept as written.
    const struct { const char* path; const char* ext; } cases[] = {
        {"/a/song.APE", "APE"}, {"/a.b/song", ""}, {"C:\\a.b\\song", ""}, {"/x/.ape", "ape"},
        {"song.ape.mp3", "mp3"}, {"noext", ""}};
    for (const auto& c : cases) EXPECT_EQ(ReaderPathExtensionUtf8(c.path), c.ext) << c.path;
    EXPECT_EQ(ReaderPathTitle(L"/a/b/track.01.cda"), L"track.01");
    EXPECT_EQ(ReaderPathFolder(L"/a/b/c.wav"), L"/a/b");
    // Without a separator the whole text comes back, not an empty folder, so a caller cannot take
    // the result for a folder unchecked.
    EXPECT_EQ(ReaderPathFolder(L"c.wav"), L"c.wav");
}

TEST(ReaderText, SizesSplitsAndUtf8)
{
    // The unit changes at 1024: 1536 / 1024 = 1.50 KB, while 1023 stays in bytes. A negative size
    // gives empty text.
    EXPECT_EQ(ReaderByteSizeText(1536), L"1.50 KB");
    EXPECT_EQ(ReaderByteSizeText(1023), L"1023.00 B");
    EXPECT_EQ(ReaderByteSizeText(-1), L"");
    EXPECT_EQ(ReaderByteSizeText(3ll << 40), L"3.00 TB");
    EXPECT_EQ(ReaderSplitText(L"a,b", L","), (std::vector<std::wstring>{L"a", L"b"}));
    // An empty piece at the end is dropped but one at the start is kept. Empty text still gives
    // one empty piece, whereas an empty separator gives none.
    EXPECT_EQ(ReaderSplitText(L"a,", L","), (std::vector<std::wstring>{L"a"}));
    EXPECT_EQ(ReaderSplitText(L",a", L","), (std::vector<std::wstring>{L"", L"a"}));
    EXPECT_EQ(ReaderSplitText(L"", L","), (std::vector<std::wstring>{L""}));
    EXPECT_TRUE(ReaderSplitText(L"abc", L"").empty());
    EXPECT_TRUE(ReaderIsAsciiOrNotUtf8("abc"));
    // False is returned only for valid text with a multi-byte character. E4 alone lacks its two
    // following bytes and 80 cannot start a character, so both count as not UTF-8.
    EXPECT_FALSE(ReaderIsAsciiOrNotUtf8("\xE4\xB8\xAD"));
    EXPECT_TRUE(ReaderIsAsciiOrNotUtf8("\xE4"));
    EXPECT_TRUE(ReaderIsAsciiOrNotUtf8("\x80"));
    EXPECT_EQ(ReaderUtf8ToWide("中文"), L"中文");
    EXPECT_EQ(ReaderWideToUtf8(L"中文"), "中文");
    uint8_t bytes[] = {1, 0, 0, 0};
    // The low byte comes first; read the other way round these bytes would give 16777216.
    EXPECT_EQ(ReaderReadUInt32(bytes), 1u);
    EXPECT_EQ(ReaderReadUInt32(nullptr), 0u);
}

TEST(ReaderFactory, ChoosesByExtension)
{
    bvtest::TempDir dir;
    ASSERT_TRUE(bvtest::WriteGarbage(dir.File("song.APE"), 64));
    ASSERT_TRUE(bvtest::WriteGarbage(dir.File("track01.CDA"), 44));
    ASSERT_TRUE(bvtest::WriteGarbage(dir.File("song.ape.mp3"), 64));
    // Garbage content is enough here, since for .ape the extension alone selects the reader, in
    // any case. Only the last extension counts, so song.ape.mp3 gets none.
    ISAAnalysis* ape = CreateAnalysisForFile(dir.File("song.APE").c_str());
    ASSERT_NE(ape, nullptr);
    EXPECT_STREQ(ape->OutputExtension(), "wav");
    // Takes the address of the pointer so that it can set it to null after deleting. A null
    // address is accepted too.
    DeleteAnalysis(&ape);
    EXPECT_EQ(ape, nullptr);
    // A file named .cda that is no CD-audio record gets no reader.
    EXPECT_EQ(CreateAnalysisForFile(dir.File("track01.CDA").c_str()), nullptr);
    EXPECT_EQ(CreateAnalysisForFile(dir.File("song.ape.mp3").c_str()), nullptr);
    EXPECT_EQ(CreateAnalysisForFile(nullptr), nullptr);
    DeleteAnalysis(nullptr);
}

TEST(ReaderRegistry, HandlesAndUnknownHandles)
{
    bvtest::TempDir dir;
    ASSERT_TRUE(bvtest::WriteGarbage(dir.File("a.ape"), 64));
    auto& registry = AnalysisRegistry::Instance();
    int handle = registry.Create(dir.File("a.ape").c_str());
    // Valid handles are positive, and -1 reports that no reader could be made.
    ASSERT_GT(handle, 0);
    EXPECT_STREQ(registry.OutputExtension(handle), "wav");
    EXPECT_EQ(registry.Check(handle), 0);
    registry.Release(handle);
    // After its release a handle is simply unknown: the calls below report failure and do not
    // touch the deleted reader.
    EXPECT_EQ(registry.Find(handle), nullptr);
    EXPECT_EQ(registry.Check(handle), -1);
    EXPECT_FALSE(registry.Convert(handle, "/tmp/x.wav"));
    EXPECT_EQ(registry.Create(dir.File("a.mp3").c_str()), -1);
}

TEST(AnalysisFile, OpenSizeCopy)
{
    bvtest::TempDir dir;
    // The extra 17 bytes keep the size from being a multiple of a usual buffer size, so the copy
    // must also handle a short last block.
    ASSERT_TRUE(bvtest::WriteGarbage(dir.File("src.bin"), 3 * 1024 * 1024 + 17, 3));
    AnalysisFile f;
    // Copying before a file has been opened fails with -1.
    EXPECT_EQ(f.CopyTo(dir.File("none.bin")), -1);
    ASSERT_EQ(f.Open(dir.File("src.bin"), AnalysisFile::FlagBinary), 0);
    EXPECT_EQ(f.Size(), 3 * 1024 * 1024 + 17);
    ASSERT_EQ(f.CopyTo(dir.File("copy.bin")), 0);
    EXPECT_EQ(bvtest::ReadBytes(dir.File("copy.bin")), bvtest::ReadBytes(dir.File("src.bin")));
    AnalysisFile missing;
    EXPECT_EQ(missing.Open(dir.File("nothing"), AnalysisFile::FlagBinary), -1);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Tell(), 0);
}

TEST(Base64, LinesPaddingAndDecoding)
{
    std::string bytes57(57, 'a'), bytes58(58, 'a');
    std::string e57 = Base64EncodeText(bytes57, true);
    // 57 bytes are 19 groups of three, so 19 * 4 = 76 characters fill one line, and the line break
    // makes 78. It is added even though nothing follows.
    EXPECT_EQ(e57.size(), 78u);
    EXPECT_EQ(e57.substr(76), "\r\n");
    std::string e58 = Base64EncodeText(bytes58, true);
    // The 58th byte adds four characters, 78 + 4 = 82. The short last line gets no break.
    EXPECT_EQ(e58.size(), 82u);
    EXPECT_EQ(e58.substr(78, 4).substr(2), "==");
    EXPECT_EQ(Base64DecodeText(e58), bytes58);
    std::string noBreaks = Base64EncodeText(bytes58, false);
    // Decoding skips line breaks, so both forms give the same bytes.
    EXPECT_EQ(Base64DecodeText(noBreaks), Base64DecodeText(e58));
    EXPECT_EQ(Base64EncodeText("Man", false), "TWFu");
    EXPECT_EQ(Base64EncodeText("Ma", false), "TWE=");
    EXPECT_EQ(Base64EncodeText("M", false), "TQ==");
    // Three characters without padding still hold two whole bytes.
    EXPECT_EQ(Base64DecodeText("TWE"), "Ma");
    EXPECT_EQ(Base64DecodeText("TW"), "");  // two characters without padding give nothing
    EXPECT_EQ(Base64EncodeBytes(nullptr, 3), "");
    EXPECT_EQ(Base64EncodeText("", true), "");
}

}  // namespace
