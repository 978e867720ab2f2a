// The CD-audio reader against a disc image standing in for the drive.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "CdImage.h"
#include "MediaFixture.h"
#include "readers/AnalysisCda.h"
#include "readers/AnalysisReader.h"

namespace {

// A disc in drive X: mounted at <dir>/disc, tracks 3 (sectors 0-6), 4 (7-51), 5 (52-71,
// data) and 6 (72-91): the first track is not track 1.
class CdDisc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(m_dir.File("disc").c_str(), 0755), 0);
        ASSERT_TRUE(WriteCdImage(m_dir.File("disc.img"), {{3, 0}, {4, 7}, {5, 52, true}, {6, 72}}, 92));
        SetCdDrive(L'X', m_dir.File("disc.img"), m_dir.File("disc"));
    }
    void TearDown() override { SetCdDrive(L'X', "/dev/sr20", ""); }

    std::string Track(int n)
    {
        std::string path = m_dir.File("disc/Track0" + std::to_string(n) + ".cda");
        EXPECT_TRUE(WriteCdaRecord(path, n));
        return path;
    }

    bvtest::TempDir m_dir;
};

void ExpectSectors(const std::vector<uint8_t>& wav, int first, int count)
{
    ASSERT_EQ(wav.size(), 46u + size_t(count) * 2352);
    for (int s = 0; s < count; ++s)
        for (size_t k : {size_t(0), size_t(1000), size_t(2351)})
            ASSERT_EQ(wav[46 + size_t(s) * 2352 + k], SectorByte(first + s, k)) << "sector " << s;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(CdDisc, RipsTracksOfEverySizeInDiscOrder)
{
    // 7 sectors: no full chunk; 45: two chunks and a rest; 20 (last track, lead-out): one chunk.
    const struct { int track, first, count; } cases[] = {{3, 0, 7}, {4, 7, 45}, {6, 72, 20}};
    for (const auto& c : cases) {
        ISAAnalysis* reader = CreateAnalysisForFile(Track(c.track).c_str());
        ASSERT_NE(reader, nullptr) << c.track;
        const std::string target = m_dir.File("out" + std::to_string(c.track) + ".wav");
        ASSERT_TRUE(reader->Convert(target.c_str())) << reader->LastError();
        std::vector<uint8_t> wav = bvtest::ReadBytes(target);
        ExpectSectors(wav, c.first, c.count);
        EXPECT_EQ(Le32(wav, 42), uint32_t(c.count * 2352));
        EXPECT_EQ(Le32(wav, 4), uint32_t(c.count * 2352 + 38));
        EXPECT_EQ(Le32(wav, 16), 18u);
        EXPECT_EQ(Le32(wav, 24), 44100u);
        DeleteAnalysis(&reader);
    }
}

TEST_F(CdDisc, RippedTrackIsAWavFileFfmpegReads)
{
    ISAAnalysis* reader = CreateAnalysisForFile(Track(4).c_str());
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->Convert(m_dir.File("t.wav").c_str()));
    DeleteAnalysis(&reader);
    bvtest::ProbeInfo info;
    std::string error;
    ASSERT_TRUE(bvtest::Probe(m_dir.File("t.wav"), info, &error)) << error;
    const auto* audio = info.First(bvtest::StreamKind::Audio);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->sampleRate, 44100);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_NEAR(info.duration, 45 * 588 / 44100.0, 0.01);
}

TEST_F(CdDisc, TracksTheDiscDoesNotHaveOrDataTracksFailCleanly)
{
    const struct { int track; const char* message; } cases[] = {
        {1, "光盘上没有该音轨，无法读取！"}, {7, "光盘上没有该音轨，无法读取！"},
        {0, "光盘上没有该音轨，无法读取！"}, {5, "该音轨不是音频音轨，无法读取！"}};
    for (const auto& c : cases) {
        const std::string path = m_dir.File("disc/T" + std::to_string(c.track) + ".cda");
        ASSERT_TRUE(WriteCdaRecord(path, c.track));
        ISAAnalysis* reader = CreateAnalysisForFile(path.c_str());
        ASSERT_NE(reader, nullptr);
        const std::string target = m_dir.File("bad.wav");
        EXPECT_FALSE(reader->Convert(target.c_str())) << c.track;
        EXPECT_STREQ(reader->LastError(), c.message) << c.track;
        struct stat st {};
        EXPECT_NE(::stat(target.c_str(), &st), 0) << "a failed rip leaves no target";
        DeleteAnalysis(&reader);
    }
}

TEST_F(CdDisc, TrackEndingBeforeItStartsFails)
{
    ASSERT_TRUE(WriteCdImage(m_dir.File("disc.img"), {{1, 50}, {2, 10}}, 60));
    ISAAnalysis* reader = CreateAnalysisForFile(Track(1).c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->Convert(m_dir.File("x.wav").c_str()));
    EXPECT_STREQ(reader->LastError(), "读取该文件失败，如需帮助请联系客服！");
    DeleteAnalysis(&reader);
}

TEST_F(CdDisc, CopiedToAHardDiskItNamesNoDrive)
{
    const std::string path = m_dir.File("Track03.cda");
    ASSERT_TRUE(WriteCdaRecord(path, 3));
    ISAAnalysis* reader = CreateAnalysisForFile(path.c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->Convert(m_dir.File("x.wav").c_str()));
    EXPECT_STREQ(reader->LastError(), "文件位置错误，cda文件必须在CD磁盘中才可进行读取！");
    DeleteAnalysis(&reader);
}

TEST_F(CdDisc, UnreadableTableOfContents)
{
    ASSERT_TRUE(bvtest::WriteBytes(m_dir.File("disc.img"), std::vector<uint8_t>(100, 0)));
    ISAAnalysis* reader = CreateAnalysisForFile(Track(3).c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->Convert(m_dir.File("x.wav").c_str()));
    EXPECT_STREQ(reader->LastError(), " 读取磁盘信息失败，无法读取CD磁盘，请检查磁盘是否损坏！");
    DeleteAnalysis(&reader);
}

TEST_F(CdDisc, NotACdaRecord)
{
    const std::string path = m_dir.File("disc/Fake.cda");
    ASSERT_TRUE(WriteCdaRecord(path, 3, false));
    CAnalysisCda reader;
    EXPECT_EQ(reader.Open(path.c_str()), 0);
    EXPECT_EQ(reader.Check(), -1);
    EXPECT_STREQ(reader.LastError(), "文件信息不正确，该文件不是CDA文件");
    CAnalysisCda missing;
    EXPECT_EQ(missing.Open(m_dir.File("none.cda").c_str()), -1);
    EXPECT_EQ(missing.Check(), -1);
    EXPECT_STREQ(missing.LastError(), "文件打开失败！");
}

TEST_F(CdDisc, StopEndsTheReadAndRemovesTheTarget)
{
    ISAAnalysis* reader = CreateAnalysisForFile(Track(4).c_str());
    ASSERT_NE(reader, nullptr);
    reader->SetStop(true);
    const std::string target = m_dir.File("stopped.wav");
    EXPECT_FALSE(reader->Convert(target.c_str()));
    struct stat st {};
    EXPECT_NE(::stat(target.c_str(), &st), 0);
    DeleteAnalysis(&reader);
}

TEST(CdRomDevice, AddressesAndDevicePaths)
{
    const uint8_t address[4] = {0, 1, 2, 3};
    EXPECT_EQ(CdRomDevice::AddressToSector(address), 4500 + 150 + 3 - 150);
    EXPECT_EQ(CdRomDevice::DevicePathFor(L"E:\\Track01.cda"), L"\\\\.\\E:");
    EXPECT_EQ(CdRomDevice::DevicePathFor(L"/home/nobody/Track01.cda"), L"");
    EXPECT_EQ(CdDriveDevice(L'D'), "/dev/sr0");
}

}  // namespace
