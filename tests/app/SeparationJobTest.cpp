// Separation jobs end to end: batches on the processing pool over generated media, in
// every mode, with the reports reaching the owner through main-thread dispatch.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <mutex>
#include <numeric>

#include "ApeWriter.h"
#include "Songs.h"
#include "AppTestEnv.h"
#include "JobHarness.h"
#include "KuxFixture.h"
#include "MediaFixture.h"
#include "TextUtil.h"
#include "jobs/ProcessPool.h"
#include "CdImage.h"

namespace {

using namespace bvtest;

// Runs separation jobs through the processing pool and judges them by the reports they send and
// the files they leave. A typical test writes generated media into its own AppHome, sets the
// options through SetMode and GetCurrentOptions, wraps each source with Item and hands the batch
// to RunBatch. RunBatch queues the items and pumps the owner until their reports have arrived and
// the pool is idle; ExpectDone checks what was recorded on the way, and OutputOf rebuilds the path
// to probe or decode. Reports gather in m_owner.statuses by source path, so a test that runs a
// path again clears them first.
constexpr double kSeconds = 3.0;

Mix SongMix() { return VoiceOverTones(kSeconds); }

class SeparationJobs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }

    void SetUp() override
    {
        // The home comes first because the settings path is taken from it. The pool is given the
        // owner's window so that its idle notices reach m_owner, where RunBatch waits for them.
        m_home = std::make_unique<AppHome>();
        m_settings = std::make_unique<CFileArg>(Utf8ToWide(m_home->File("option_output.ini")));
        m_pool = std::make_unique<CMgrTasksProcess>();
        m_pool->SetNotifyWindow(m_owner.Window());
    }
    void TearDown() override
    {
        // The pool goes first, while the owner, the settings and the items still exist. The pump
        // after it has a condition that is never true and no time to wait: it only gives messages
        // left over from the shutdown a turn.
        m_pool.reset();
        m_owner.PumpUntil([] { return false; }, std::chrono::seconds(0));
    }

    std::string Source(const std::string& name) const { return m_home->File(name); }

    // Call this before taking a reference from GetCurrentOptions, as the tests do. The mode is
    // stored first here too, so the options are fetched under the new mode.
    void SetMode(int mode)
    {
        m_settings->outputMode = mode;
        // The main window keeps the vocals in modes 1 and 4, the accompaniment in 2 and 3.
        m_settings->GetCurrentOptions().effects.separateType = (mode == 1 || mode == 4) ? 0 : 1;
    }

    // Each call makes a new CFileInfo, even for a path used before, and items with equal paths
    // share one entry in statuses and m_percents. The copy in m_items keeps the item alive until
    // the fixture is destroyed, whatever the test does with its own pointer.
    std::shared_ptr<CFileInfo> Item(const std::string& path)
    {
        auto item = std::make_shared<CFileInfo>(Utf8ToWide(path));
        m_items.push_back(item);
        return item;
    }

    // Queues the items and pumps until every one has its final state and the pool is
    // idle; records each item's percent as the UI thread sees it.
    // `watch`, when given, hears every report on the worker first.
    void RunBatch(const std::vector<std::shared_ptr<CFileInfo>>& items, const ControllerCallback& watch = nullptr)
    {
        // Samples from an earlier run of the same path would end at 100 and be followed by low
        // ones, which ExpectDone would take for a percent going back.
        for (const auto& item : items) m_percents[item->path].clear();
        ControllerCallback report = m_owner.StatusCallback();
        // The watcher goes first, so it reads the status before the owner's callback has handled
        // it. Its return value is dropped; the pool gets the owner's answer.
        if (watch)
            report = [watch, report](uint32_t code, uint64_t wParam, int64_t lParam) {
                watch(code, wParam, lParam);
                return report(code, wParam, lParam);
            };
        QueueProcessTasks(*m_pool, items, *m_settings, report);
        // Nothing in the fixture clears idleNotices, so in a second batch the first one's notice
        // is still there. Only growth past this count ends the wait.
        const size_t idleBefore = m_owner.idleNotices.size();
        // A fatal failure here returns from RunBatch alone; the test body goes on to its own
        // checks, which then fail on the missing reports.
        ASSERT_TRUE(m_owner.PumpUntil(
            [&] {
                // Two reports mean one for the start and one for the end. A task that sends a
                // single report, such as one stopped while queued, would hold the wait for the
                // full 300 seconds, so tests of such tasks pump by themselves.
                for (const auto& item : items)
                    if (m_owner.statuses[item->path].size() < 2) return false;
                return !m_pool->IsBusy() && m_owner.idleNotices.size() > idleBefore;
            },
            std::chrono::seconds(300),
            [&] {
                for (const auto& item : items) m_percents[item->path].push_back(item->percent->load());
            }));
    }

    // Gives the first name a job would choose beside its source: for "/h/a.wav", "_提取人声" and "mp3"
    // it is "a_提取人声.mp3" in the output folder under "/h/". The title is cut at its last dot, and
    // no counter is added, so this does not find the output of a repeated run.
    std::wstring OutputOf(const std::string& source, const wchar_t* suffix, const wchar_t* ext)
    {
        std::wstring folder = GetPathFolderW(Utf8ToWide(source)) + L"Orvelle音频人声分离软件/";
        std::wstring title = Utf8ToWide(source.substr(source.rfind('/') + 1));
        title = title.substr(0, title.rfind(L'.'));
        return folder + title + suffix + L"." + ext;
    }

    // Keeps the closing slash. Without any slash rfind gives npos, npos + 1 wraps to 0, and the
    // result is empty.
    static std::wstring GetPathFolderW(const std::wstring& path) { return path.substr(0, path.rfind(L'/') + 1); }

    // Needs a RunBatch of this item before it, since p.front() reads the first percent sampled
    // there. The count must be exactly two: it guards the indexing below, and reports left from an
    // earlier run of the same path would make it four. Equal neighbours count as sorted, so a
    // percent may stand still but not fall.
    void ExpectDone(const std::shared_ptr<CFileInfo>& item)
    {
        const auto& s = m_owner.statuses[item->path];
        ASSERT_EQ(s.size(), 2u) << WideToUtf8(item->path);
        EXPECT_EQ(s[0].state, TaskStateRunning);
        EXPECT_EQ(s[1].state, TaskStateDone) << WideToUtf8(s[1].error);
        EXPECT_EQ(s[1].key, item->Key());
        const auto& p = m_percents[item->path];
        EXPECT_TRUE(std::is_sorted(p.begin(), p.end())) << "percent went back";
        EXPECT_EQ(item->percent->load(), 100);
        EXPECT_GE(p.front(), 0);
    }

    // Members are destroyed in reverse order, so the owner, declared first, outlives the pool that
    // reports to it.
    JobOwner m_owner;
    std::unique_ptr<AppHome> m_home;
    std::unique_ptr<CFileArg> m_settings;
    std::unique_ptr<CMgrTasksProcess> m_pool;
    std::vector<std::shared_ptr<CFileInfo>> m_items;
    std::map<std::wstring, std::vector<int32_t>> m_percents;
};

TEST_F(SeparationJobs, AudioSourcesOfSeveralFormatsToMp3)
{
    const Mix mix = SongMix();
    std::string error;
    ASSERT_TRUE(WriteMedia(Source("a.wav"), mix, {}, &error)) << error;
    ASSERT_TRUE(WriteMedia(Source("b.flac"), mix, {}, &error)) << error;
    ASSERT_TRUE(WriteMedia(Source("c.ogg"), mix, {}, &error)) << error;
    AudioBuffer audio = Render(mix);
    std::vector<int16_t> mono(audio.Frames());
    // The mean of both channels is scaled by 16000: samples of 0.5 and 0.5 give 8000. Even a mean
    // of 2.0 gives 32000, which still fits 16 bits.
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = int16_t(std::lround(16000 * (audio.channels[0][i] + audio.channels[1][i]) / 2));
    ASSERT_TRUE(WriteApe(Source("d.ape"), mono, 44100));
    const auto sourceBytes = ReadBytes(Source("a.wav"));

    SetMode(1);
    // A reference into m_settings, so the values set through it are the ones RunBatch hands to the
    // pool. They have to be set before the batch is queued.
    OutputOptions& o = m_settings->GetCurrentOptions();
    o.formatId = 0;
    o.sampleRate = 48000;
    o.channels = 1;
    o.quality = 128000;
    std::vector<std::shared_ptr<CFileInfo>> items = {Item(Source("a.wav")), Item(Source("b.flac")),
                                                     Item(Source("c.ogg")), Item(Source("d.ape"))};
    // Tags edited on the item reach its output.
    items[0]->tags.SetTitle(L"人声标题");
    items[0]->tags.SetArtist(L"Sängerin");
    RunBatch(items);
    for (const auto& item : items) {
        ExpectDone(item);
        const std::string out = WideToUtf8(OutputOf(WideToUtf8(item->path), L"_提取人声", L"mp3"));
        ProbeInfo info;
        ASSERT_TRUE(Probe(out, info, &error)) << out << ": " << error;
        const StreamInfo* a = info.First(StreamKind::Audio);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->codec, "mp3");
        EXPECT_EQ(a->sampleRate, 48000);
        EXPECT_EQ(a->channels, 1);
        EXPECT_NEAR(double(a->bitRate), 128000, 8000);
        // Lossy encoders add delay and fill up their last frame, so the length is compared with
        // some slack.
        EXPECT_NEAR(info.duration, kSeconds, 0.2);
        if (item == items[0]) {
            EXPECT_EQ(info.Tag("title"), "人声标题");
            EXPECT_EQ(info.Tag("artist"), "Sängerin");
        }
    }
    EXPECT_EQ(ReadBytes(Source("a.wav")), sourceBytes) << "a source is never changed";
    EXPECT_EQ(FilesIn(m_home->AppData() + "tmp"), 0u) << "the prepared APE input is gone";
}


TEST_F(SeparationJobs, VocalsOutputHoldsTheVoiceAndAccompanimentOutputTheMusic)
{
    const Stems stems = RenderGroups(RepeatingSong(10));
    std::string error;
    ASSERT_TRUE(WriteMedia(Source("song.wav"), stems.mix, {}, &error)) << error;
    // Both modes read the same source path. Without the clear at the end, the second RunBatch
    // would find two old reports at once, and ExpectDone would count four. The outputs do not
    // collide, because each mode has its own suffix.
    auto runMode = [&](int mode) {
        SetMode(mode);
        m_settings->GetCurrentOptions().formatId = 1;  // wav: no encoder delay to align
        auto item = Item(Source("song.wav"));
        RunBatch({item});
        ExpectDone(item);
        m_owner.statuses.clear();
    };
    runMode(1);
    runMode(2);
    AudioBuffer vocals, accompaniment;
    ASSERT_TRUE(DecodeAudio(WideToUtf8(OutputOf(Source("song.wav"), L"_提取人声", L"wav")), vocals, &error)) << error;
    ASSERT_TRUE(DecodeAudio(WideToUtf8(OutputOf(Source("song.wav"), L"_提取伴奏", L"wav")), accompaniment, &error))
        << error;
    ASSERT_EQ(vocals.Channels(), 2);
    EXPECT_NEAR(vocals.Duration(), 10.0, 0.05);
    // The mix itself sets the scale, so the test does not depend on how loud the voice was made.
    // If the mix stood at 0 dB, the vocals would have to exceed 3 dB and the accompaniment stay
    // under -3 dB.
    const double input = VoiceToAccompanimentDb(stems.mix, stems.sources[0], stems.sources[1]);
    const double vocalsDb = VoiceToAccompanimentDb(vocals, stems.sources[0], stems.sources[1]);
    const double accompanimentDb = VoiceToAccompanimentDb(accompaniment, stems.sources[0], stems.sources[1]);
    EXPECT_GT(vocalsDb, input + 3) << "input " << input << " dB, vocals " << vocalsDb << " dB";
    EXPECT_LT(accompanimentDb, input - 3) << "input " << input << " dB, accompaniment " << accompanimentDb << " dB";
}

// A one-channel clip of a few seconds keeps its voice in "提取人声": the vocals hold it
// as the separation without the voice gate gives it (23 dB under the mix), not at the
// gate's floor (36 dB under), where a gate deciding before it had heard three seconds
// left it.
TEST_F(SeparationJobs, AOneChannelClipOfAFewSecondsKeepsItsVoice)
{
    Mix mix = SongMix();
    mix.channels = 1;
    std::string error;
    ASSERT_TRUE(WriteMedia(Source("memo.wav"), mix, {}, &error)) << error;
    SetMode(1);
    m_settings->GetCurrentOptions().formatId = 1;   // wav
    auto item = Item(Source("memo.wav"));
    RunBatch({item});
    ExpectDone(item);
    AudioBuffer source, vocals;
    ASSERT_TRUE(DecodeAudio(Source("memo.wav"), source, &error)) << error;
    ASSERT_TRUE(DecodeAudio(WideToUtf8(OutputOf(Source("memo.wav"), L"_提取人声", L"wav")), vocals, &error)) << error;
    // The level is compared on channel 0 only, so the source must really have been written with
    // one channel.
    ASSERT_EQ(source.Channels(), 1);
    ASSERT_GE(vocals.Channels(), 1);
    // The loss of level from source to vocals, in dB. The limit of -26 lies between the two cases
    // described above: about -23 passes, -36 fails.
    const double kept = GainToDb(Rms(vocals.channels[0])) - GainToDb(Rms(source.channels[0]));
    EXPECT_GT(kept, -26.0) << "the vocals hold the voice";
}

TEST_F(SeparationJobs, LosslessOutputsKeepTheAskedParameters)
{
    const Mix mix = SongMix();
    std::string error;
    WriteOptions deep;
    deep.audioCodec = "pcm_s24le";
    ASSERT_TRUE(WriteMedia(Source("deep.wav"), mix, deep, &error)) << error;
    ASSERT_TRUE(WriteMedia(Source("plain.mp3"), mix, {}, &error)) << error;

    SetMode(2);
    OutputOptions& o = m_settings->GetCurrentOptions();
    o.formatId = 1;
    auto deepItem = Item(Source("deep.wav"));
    RunBatch({deepItem});
    ExpectDone(deepItem);
    ProbeInfo info;
    ASSERT_TRUE(Probe(WideToUtf8(OutputOf(Source("deep.wav"), L"_提取伴奏", L"wav")), info, &error)) << error;
    // The test asks for the WAV format but for no sample depth, so the 24 bits have to come from
    // the source.
    EXPECT_EQ(info.First(StreamKind::Audio)->codec, "pcm_s24le");

    // The reference still points into the options of mode 2, so these lines prepare the second
    // batch without another SetMode. Its source has a different path, so the reports of the first
    // batch need no clearing.
    o.formatId = 3;
    o.quality = 8000;
    o.sampleRate = 22050;
    o.channels = 2;
    auto flacItem = Item(Source("plain.mp3"));
    RunBatch({flacItem});
    ExpectDone(flacItem);
    ASSERT_TRUE(Probe(WideToUtf8(OutputOf(Source("plain.mp3"), L"_提取伴奏", L"flac")), info, &error)) << error;
    EXPECT_EQ(info.First(StreamKind::Audio)->codec, "flac");
    EXPECT_EQ(info.First(StreamKind::Audio)->sampleRate, 22050);
    EXPECT_EQ(info.First(StreamKind::Audio)->channels, 2);
}

TEST_F(SeparationJobs, VideoModesKeepThePicture)
{
    const Mix mix = SongMix();
    std::string error;
    WriteOptions video;
    video.withVideo = true;
    video.video.width = 160;
    video.video.height = 120;
    video.video.pattern = VideoPattern::MovingSquare;
    ASSERT_TRUE(WriteMedia(Source("clip.mp4"), mix, video, &error)) << error;
    // The first case leaves the audio encoder unset and expects AAC in the MP4; the second names
    // an encoder and expects its codec in the MKV. Between them they cover both kinds of separated
    // sound.
    const struct { int mode; int format; const wchar_t* suffix; const wchar_t* ext; const char* audioCodec; } cases[] = {
        {3, 60, L"_消除人声", L"mp4", "aac"}, {4, 58, L"_消除背景音", L"mkv", "mp3"}};
    for (const auto& c : cases) {
        SetMode(c.mode);
        OutputOptions& o = m_settings->GetCurrentOptions();
        o.formatId = c.format;
        // The option takes an encoder name, while a probe reports the codec name, hence libmp3lame
        // here and mp3 in the table. The std::string makes this a comparison of text rather than
        // of two pointers.
        o.audioCodec = c.audioCodec == std::string("mp3") ? L"libmp3lame" : L"";
        o.sampleRate = 44100;
        auto item = Item(Source("clip.mp4"));
        RunBatch({item});
        ExpectDone(item);
        m_owner.statuses.clear();
        ProbeInfo info;
        const std::string out = WideToUtf8(OutputOf(Source("clip.mp4"), c.suffix, c.ext));
        ASSERT_TRUE(Probe(out, info, &error)) << out << ": " << error;
        const StreamInfo* v = info.First(StreamKind::Video);
        ASSERT_NE(v, nullptr) << out;
        EXPECT_EQ(v->width, 160);
        EXPECT_EQ(v->height, 120);
        ASSERT_NE(info.First(StreamKind::Audio), nullptr);
        EXPECT_EQ(info.First(StreamKind::Audio)->codec, c.audioCodec);
        EXPECT_NEAR(info.duration, kSeconds, 0.3);
        // Both times lie inside the three-second clip, and the source shows a moving square. A
        // picture frozen on one frame would have the right size and length but give equal bytes
        // here.
        std::vector<uint8_t> early, late;
        ASSERT_TRUE(DecodeVideoFrame(out, 0.2, early, &error)) << error;
        ASSERT_TRUE(DecodeVideoFrame(out, 2.5, late, &error)) << error;
        EXPECT_NE(early, late) << "the picture moves";
    }
}

TEST_F(SeparationJobs, SourcesWithoutSoundAreRefused)
{
    std::string error;
    WriteOptions video;
    video.video.width = 160;
    video.video.height = 120;
    ASSERT_TRUE(WriteVideoOnly(Source("silent.mp4"), 2.0, video, &error)) << error;
    // One mode that writes sound and one that writes video, since both must refuse the source with
    // the same message.
    for (int mode : {1, 3}) {
        SetMode(mode);
        auto silent = Item(Source("silent.mp4"));
        RunBatch({silent});
        // This refers into the map, so the clear() at the end of the loop has to come after its
        // last use.
        const auto& s = m_owner.statuses[silent->path];
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[1].state, TaskStateFailed);
        EXPECT_EQ(s[1].error, L"该视频播放没有声音，无法转音频，请播放核查，谢谢！");
        m_owner.statuses.clear();
    }
    // Failed runs leave no (empty) outputs behind.
    EXPECT_EQ(FilesIn(m_home->File("Orvelle音频人声分离软件")), 0u);
    EXPECT_EQ(FilesIn(m_home->AppData() + "tmp"), 0u);
}

// A source without a picture in a video mode (a WAV, or an .m4b book, which counts as
// video) gives its separated sound in the chosen container, with no picture stream.
TEST_F(SeparationJobs, AudioOnlySourcesInVideoModesGiveTheSeparatedSound)
{
    std::string error;
    ASSERT_TRUE(WriteMedia(Source("voice.wav"), SongMix(), {}, &error)) << error;
    WriteOptions book;
    // The FFmpeg muxer for the MP4 variant used by .m4b files, named outright instead of being
    // left to the extension.
    book.format = "ipod";
    ASSERT_TRUE(WriteMedia(Source("book.m4b"), SongMix(), book, &error)) << error;
    const struct { const char* source; int mode; int format; const wchar_t* suffix; const wchar_t* ext;
                   const wchar_t* encoder; const char* codec; } cases[] = {
        {"voice.wav", 3, 60, L"_消除人声", L"mp4", L"", "aac"},
        {"book.m4b", 4, 58, L"_消除背景音", L"mkv", L"libmp3lame", "mp3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        SetMode(c.mode);
        OutputOptions& o = m_settings->GetCurrentOptions();
        o.formatId = c.format;
        o.audioCodec = c.encoder;
        // A picture size is asked for although the sources have no picture. It must neither fail
        // the job nor bring a video stream into the output, which the count of 0 below checks.
        o.width = 1920;
        o.height = 1080;
        auto item = Item(Source(c.source));
        RunBatch({item});
        ExpectDone(item);
        m_owner.statuses.clear();
        const std::string out = WideToUtf8(OutputOf(Source(c.source), c.suffix, c.ext));
        ProbeInfo info;
        ASSERT_TRUE(Probe(out, info, &error)) << out << ": " << error;
        EXPECT_EQ(info.Count(StreamKind::Video), 0);
        ASSERT_NE(info.First(StreamKind::Audio), nullptr);
        EXPECT_EQ(info.First(StreamKind::Audio)->codec, c.codec);
        AudioBuffer sound;
        ASSERT_TRUE(DecodeAudio(out, sound, &error)) << error;
        EXPECT_NEAR(sound.Duration(), kSeconds, 0.3);
        ASSERT_GE(sound.Channels(), 1);
        // Length and codec would be right for a silent stream too; the level rules that out.
        EXPECT_GT(GainToDb(Rms(sound.channels[0])), -40.0) << "the output holds sound";
    }
}

// Encoding 1080p pictures takes hundreds of megabytes per job: such a batch runs one job
// at a time, each starting only after the one before has ended.
TEST_F(SeparationJobs, LargePicturesAreWrittenOneJobAtATime)
{
    std::string error;
    WriteOptions video;
    // The sources are small on purpose. It is the 1920x1080 asked of the output further down that
    // makes these jobs large.
    video.withVideo = true;
    video.video.width = 160;
    video.video.height = 120;
    std::vector<std::shared_ptr<CFileInfo>> items;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        ASSERT_TRUE(WriteMedia(Source(name), SongMix(), video, &error)) << error;
        items.push_back(Item(Source(name)));
    }
    SetMode(3);
    OutputOptions& o = m_settings->GetCurrentOptions();
    o.formatId = 60;
    o.width = 1920;
    o.height = 1080;
    // The watcher is called on the pool's worker threads, possibly several at once if the jobs
    // were not kept apart, so the list needs a lock.
    std::mutex lock;
    std::vector<int32_t> states;  // every report's state, in the order the workers sent them
    RunBatch(items, [&](uint32_t, uint64_t, int64_t lParam) {
        std::lock_guard<std::mutex> hold(lock);
        states.push_back(reinterpret_cast<const TaskStatus*>(lParam)->state);
        return 0;
    });
    for (const auto& item : items) ExpectDone(item);
    // Two jobs overlapping would put a second running state before the first done state. The order
    // of the files is not checked, only that starts and ends alternate.
    const std::vector<int32_t> oneAtATime = {TaskStateRunning, TaskStateDone, TaskStateRunning, TaskStateDone,
                                             TaskStateRunning, TaskStateDone};
    // Read without the lock: RunBatch has returned, so all six reports are in and the pool is
    // idle.
    EXPECT_EQ(states, oneAtATime);
}

TEST_F(SeparationJobs, NamesGetCountersAndNeverOverwrite)
{
    std::string error;
    // Two folders let two sources share the name x.wav, so their outputs meet in the one custom
    // folder.
    ASSERT_EQ(::mkdir(Source("a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Source("b").c_str(), 0755), 0);
    ASSERT_TRUE(WriteMedia(Source("a/x.wav"), SongMix(), {}, &error)) << error;
    ASSERT_TRUE(WriteMedia(Source("b/x.wav"), SongMix(), {}, &error)) << error;
    SetMode(1);
    OutputOptions& o = m_settings->GetCurrentOptions();
    o.keepSourceFolder = false;
    o.customFolder = Utf8ToWide(Source("out/"));
    // Both jobs are in one batch, so the second name must avoid the first even though that output
    // may not be finished yet.
    RunBatch({Item(Source("a/x.wav")), Item(Source("b/x.wav"))});
    EXPECT_TRUE(PathExists(Source("out/x_提取人声.mp3")));
    EXPECT_TRUE(PathExists(Source("out/x_提取人声(1).mp3")));
    m_owner.statuses.clear();
    RunBatch({Item(Source("a/x.wav"))});
    EXPECT_TRUE(PathExists(Source("out/x_提取人声(2).mp3")));
    // The counter is raised on the title taken from the source. It is not appended to a name that
    // already has one.
    EXPECT_FALSE(PathExists(Source("out/x_提取人声(1)(1).mp3")));
}

TEST_F(SeparationJobs, QueueingAFileTwiceChangesNothing)
{
    std::string error;
    ASSERT_TRUE(WriteMedia(Source("x.wav"), SongMix(), {}, &error)) << error;
    SetMode(1);
    auto item = Item(Source("x.wav"));
    // Hold the pool's only worker with a first task, so the item stays queued.
    m_pool->Counter().SetMaximum(1);
    auto blocker = Item(Source("x.wav"));
    (void)blocker;
    QueueProcessTask(*m_pool, item, *m_settings, m_owner.StatusCallback());
    item->state = FileItemRunning;  // what the UI shows once the first report arrived
    // The path already has a task in the pool, so this call must be refused without touching the
    // item.
    QueueProcessTask(*m_pool, item, *m_settings, m_owner.StatusCallback());
    EXPECT_EQ(item->state, FileItemRunning) << "no state change for a file that has a task";
    ASSERT_TRUE(m_owner.PumpUntil([&] { return m_owner.statuses[item->path].size() >= 2 && !m_pool->IsBusy(); }));
    // A refused call that had still picked an output name would leave a second file here, with the
    // counter (1).
    EXPECT_EQ(FilesIn(Source("Orvelle音频人声分离软件")), 1u) << "no name reserved for the refused task";
}

TEST_F(SeparationJobs, StopWhileQueuedRunningAndAll)
{
    std::string error;
    Mix longMix = SongMix();
    // The mix and each of its sources get the longer duration, so that the job lasts long enough
    // to be stopped in the middle.
    longMix.duration = 20;
    for (auto& s : longMix.sources) s.duration = 20;
    for (const char* name : {"q1.wav", "q2.wav", "q3.wav", "q4.wav"})
        ASSERT_TRUE(WriteMedia(Source(name), longMix, {}, &error)) << error;
    const auto sourceBytes = ReadBytes(Source("q1.wav"));
    SetMode(2);
    // With one worker the tasks run in turn, so while q1 runs the other three are sure to be
    // waiting.
    m_pool->Counter().SetMaximum(1);
    std::vector<std::shared_ptr<CFileInfo>> items = {Item(Source("q1.wav")), Item(Source("q2.wav")),
                                                     Item(Source("q3.wav")), Item(Source("q4.wav"))};
    QueueProcessTasks(*m_pool, items, *m_settings, m_owner.StatusCallback());
    // Stop a queued one at once, and the running one once it has made progress.
    CancelProcessTask(*m_pool, items[3]);
    // A percent above 0 shows that q1 is at work, so the cancel below hits a running task.
    ASSERT_TRUE(m_owner.PumpUntil([&] { return items[0]->percent->load() > 0; }));
    CancelProcessTask(*m_pool, items[0]);
    ASSERT_TRUE(m_owner.PumpUntil([&] { return m_owner.statuses[items[0]->path].size() >= 2; }));
    // The first report of q2 means it has started. StopAll then meets one running task, q2, and
    // one queued, q3.
    ASSERT_TRUE(m_owner.PumpUntil([&] { return m_owner.statuses[items[1]->path].size() >= 1; }));
    m_pool->StopAll(true);
    // States below 2 count as unfinished here. The empty() test has to come first, because back()
    // on an empty list is undefined.
    ASSERT_TRUE(m_owner.PumpUntil([&] {
        for (const auto& item : items)
            if (m_owner.statuses[item->path].empty() || m_owner.statuses[item->path].back().state < 2) return false;
        return true;
    }));
    for (const auto& item : items) {
        const auto& s = m_owner.statuses[item->path];
        EXPECT_EQ(s.back().state, TaskStateStopped) << WideToUtf8(item->path);
    }
    EXPECT_EQ(m_owner.statuses[items[3]->path].size(), 1u) << "a task stopped while queued never ran";
    EXPECT_EQ(FilesIn(Source("Orvelle音频人声分离软件")), 0u) << "no output, partial or reserved, stays";
    EXPECT_EQ(FilesIn(m_home->AppData() + "tmp"), 0u);
    EXPECT_EQ(ReadBytes(Source("q1.wav")), sourceBytes);
}

TEST_F(SeparationJobs, CdAudioTrackIsRippedAndSeparated)
{
    // Track 2 of a disc image holds the song as CD audio.
    AudioBuffer song = Render(SongMix());
    std::vector<uint8_t> pcm;
    for (size_t i = 0; i < song.Frames(); ++i)
        for (int c = 0; c < 2; ++c) {
            // CD audio is 16-bit stereo, left and right in turn, low byte first. The cast to
            // uint16_t before the shift keeps the sign out of the high byte: -2 is 0xFFFE and
            // gives FE, FF.
            const int16_t v = int16_t(std::lround(20000 * song.channels[c][i]));
            pcm.push_back(uint8_t(v & 0xFF));
            pcm.push_back(uint8_t(uint16_t(v) >> 8));
        }
    // Rounds up to whole sectors of 2352 bytes. Three seconds at 44100 frames of 4 bytes are
    // 529200 bytes, exactly 225 sectors. This must be counted before the silence is inserted, or
    // track 1 would be counted twice in the image's length.
    const int sectors = int((pcm.size() + 2351) / 2352);
    pcm.insert(pcm.begin(), size_t(10) * 2352, 0);  // track 1: ten silent sectors
    ASSERT_TRUE(WriteCdImage(Source("disc.img"), {{1, 0}, {2, 10}}, 10 + sectors, pcm));
    ASSERT_EQ(::mkdir(Source("disc").c_str(), 0755), 0);
    ASSERT_TRUE(WriteCdaRecord(Source("disc/Track02.cda"), 2));
    SetCdDrive(L'Y', Source("disc.img"), Source("disc"));

    SetMode(1);
    m_settings->GetCurrentOptions().formatId = 1;
    auto item = Item(Source("disc/Track02.cda"));
    RunBatch({item});
    // The drive mapping is not part of the fixture and would outlast this test, so it is turned
    // away from the image before an ASSERT can leave the body.
    SetCdDrive(L'Y', "/dev/sr21", "");
    ExpectDone(item);
    ProbeInfo info;
    std::string error;
    ASSERT_TRUE(Probe(WideToUtf8(OutputOf(Source("disc/Track02.cda"), L"_提取人声", L"wav")), info, &error)) << error;
    // The slack is smaller than track 1: its ten sectors last 10/75, about 0.13 seconds, so a rip
    // that took them along would fail.
    EXPECT_NEAR(info.duration, kSeconds, 0.05);
    EXPECT_EQ(FilesIn(m_home->AppData() + "tmp"), 0u);
}

TEST_F(SeparationJobs, ReadOnlyFolderBesideTheSourceFallsBackToTheCustomFolder)
{
    SetMode(1);
    OutputOptions& o = m_settings->GetCurrentOptions();
    o.customFolder = Utf8ToWide(Source("custom/"));
    std::wstring error;
    // Nothing can be created below /proc, whoever runs the test.
    const std::wstring path = BuildOutputPath(L"/proc/self/Track01.cda", *m_settings, &error);
    EXPECT_EQ(path, Utf8ToWide(Source("custom/Track01_提取人声.mp3")));
    // Building the path also creates the file, which reserves the name for the job.
    EXPECT_TRUE(PathExists(Source("custom/Track01_提取人声.mp3")));
    // Now neither the source's folder nor the custom one can be created. The result is an empty
    // path and an error text.
    o.customFolder = L"/proc/self/nowhere/";
    EXPECT_EQ(BuildOutputPath(L"/proc/self/Track01.cda", *m_settings, &error), L"");
    EXPECT_FALSE(error.empty());

    auto item = Item("/proc/self/Track01.cda");
    QueueProcessTask(*m_pool, item, *m_settings, m_owner.StatusCallback());
    // The item fails inside the queueing call, as there is no output path. Its state is set at
    // once, while the report still has to be pumped.
    EXPECT_EQ(item->state, FileItemFailed);
    ASSERT_TRUE(m_owner.PumpUntil([&] { return !m_owner.statuses[item->path].empty(); }));
    EXPECT_EQ(m_owner.statuses[item->path].back().state, TaskStateFailed);
    EXPECT_FALSE(m_pool->HasTask(item->path));
}

TEST(OutputNames, LongTitlesAreCutOnCharacterBoundaries)
{
    const std::wstring tail = L"_提取人声.mp3";
    EXPECT_EQ(FitFileTitle(L"short", tail), L"short");
    const std::wstring title(200, L'歌');  // 600 bytes in UTF-8
    const std::wstring fitted = FitFileTitle(title, tail);
    const std::string bytes = WideToUtf8(fitted + tail);
    // The tail takes 17 bytes and 12 more stay free, which leaves 226 of the 255. At three bytes
    // each, at most 75 characters fit.
    EXPECT_LE(bytes.size() + 12, 255u);
    // A character cut in the middle would not survive the way to UTF-8 and back.
    EXPECT_EQ(Utf8ToWide(WideToUtf8(fitted)), fitted);
    EXPECT_EQ(fitted, std::wstring(fitted.size(), L'歌'));
    // Guards against cutting far more than needed.
    EXPECT_GT(fitted.size(), 60u);
}

TEST_F(SeparationJobs, KuxSourceIsRemuxedAndSeparated)
{
    // Two FLV segments of the song laid into a KUX file.
    std::string error;
    ASSERT_TRUE(WriteKuxOf(Source("film.kux"), SongMix(), 2, &error)) << error;

    SetMode(1);
    m_settings->GetCurrentOptions().formatId = 1;
    auto item = Item(Source("film.kux"));
    RunBatch({item});
    ExpectDone(item);
    ProbeInfo info;
    ASSERT_TRUE(Probe(WideToUtf8(OutputOf(Source("film.kux"), L"_提取人声", L"wav")), info, &error)) << error;
    // Each of the two segments holds the whole song, so six seconds are expected; a job that took
    // only the first segment would give three.
    EXPECT_NEAR(info.duration, 2 * kSeconds, 0.2);
    EXPECT_EQ(FilesIn(m_home->AppData() + "tmp"), 0u) << "the remuxed input is gone";
}

}  // namespace
