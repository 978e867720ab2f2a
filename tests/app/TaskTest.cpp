// The task base, the analysis tasks and the separation task's own rules.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ApeWriter.h"
#include "AppTestEnv.h"
#include "DamagedMedia.h"
#include "JobHarness.h"
#include "KuxFixture.h"
#include "MediaFixture.h"
#include "TextUtil.h"
#include "jobs/ProcessPool.h"
#include "jobs/TaskAudioAnalysis.h"
#include "jobs/TaskAudioProcess.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

using namespace bvtest;

// A voice with a 220 Hz tone 10 dB below it. Callers that check a duration pass their own length;
// the default of 1.5 s is long enough to pass the 0.5 s lower bound the analysis test sets.
Mix ShortMix(double seconds = 1.5)
{
    Mix mix;
    mix.Add(Voice().LevelDb(-8).For(seconds)).Add(Sine(220).LevelDb(-18).For(seconds).Panned(0.5));
    return mix;
}

// ---- Task base ---------------------------------------------------------------------------------

TEST(TaskBase, FormatIdsByPath)
{
    // The extension is matched without regard to case, so ".MP3" gives 0. A path with no
    // extension, with a bare dot at its end, or with a dot only in a folder name ("/a.b/c") gives
    // 97, so the search for the dot must stop at the last slash.
    const struct { const wchar_t* path; int id; } cases[] = {
        {L"/a/b.MP3", 0}, {L"/a/b.kux", 66}, {L"/a/b", 97}, {L"/a/b.", 97}, {L"/a.b/c", 97}, {L"/x/y.cda", 51}};
    for (const auto& c : cases) EXPECT_EQ(GetFormatIdByPath(c.path), c.id) << WideToUtf8(c.path);
    EXPECT_TRUE(IsVideoFormatPath(L"/a/b.mkv"));
    EXPECT_FALSE(IsVideoFormatPath(L"/a/b.wav"));
    // An unknown extension counts as no video rather than as an error.
    EXPECT_FALSE(IsVideoFormatPath(L"/a/b.xyz"));
}

// Two threads ask for names at the same time. Each writes only its own vector, so the test needs
// no lock of its own, and both are joined before the vectors are read.
TEST(TaskBase, TemporaryNamesAreUniqueAcrossThreads)
{
    AppHome home;
    std::vector<std::wstring> names[2];
    std::thread a([&] { for (int i = 0; i < 50; ++i) names[0].push_back(MakeTempFilePath(L"wav")); });
    std::thread b([&] { for (int i = 0; i < 50; ++i) names[1].push_back(MakeTempFilePath(L"wav")); });
    a.join();
    b.join();
    std::set<std::wstring> all(names[0].begin(), names[0].end());
    all.insert(names[1].begin(), names[1].end());
    // A set drops duplicates, so 100 entries from 2 x 50 calls mean that no name was handed out
    // twice.
    EXPECT_EQ(all.size(), 100u);
    // The folder holds as many files as names were made: a name is claimed by creating its file,
    // not just by composing a string. Code that asks for a name therefore also has a file to
    // remove.
    EXPECT_EQ(FilesIn(home.AppData() + "tmp"), 100u);
    struct stat st {};
    ASSERT_EQ(::stat((home.AppData() + "tmp").c_str(), &st), 0);
    // The mask strips the file type bits from st_mode. What is left must be 0700, so other users
    // can neither list nor open the temporary files.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ClearTempFolder(), 0);
    EXPECT_EQ(FilesIn(home.AppData() + "tmp"), 0u);
}

// The folder gets a link to a file, a link to a folder, a real subfolder with a file in it and a
// plain file. Clearing must unlink the two links and the plain file without touching what the
// links point to.
TEST(TaskBase, ClearingTheTemporaryFolderNeverFollowsLinks)
{
    AppHome home;
    const std::string tmp = WideToUtf8(GetTempFolder());
    ASSERT_FALSE(tmp.empty());
    ASSERT_TRUE(WriteText(home.File("precious.txt"), "keep me"));
    ASSERT_EQ(::mkdir(home.File("folder").c_str(), 0700), 0);
    ASSERT_TRUE(WriteText(home.File("folder/inside.txt"), "keep me too"));
    ASSERT_EQ(::symlink(home.File("precious.txt").c_str(), (tmp + "link.wav").c_str()), 0);
    ASSERT_EQ(::symlink(home.File("folder").c_str(), (tmp + "dirlink").c_str()), 0);
    ASSERT_EQ(::mkdir((tmp + "sub").c_str(), 0700), 0);
    ASSERT_TRUE(WriteText(tmp + "sub/x.wav", "x"));
    ASSERT_TRUE(WriteText(tmp + "3.wav", "x"));
    // The result is 0 although a subfolder stays behind, so a skipped subfolder does not count as
    // a failure.
    EXPECT_EQ(ClearTempFolder(), 0);
    // The link targets still exist, as checked below, so a false here means that the link itself
    // is gone, whether or not PathExists follows links.
    EXPECT_FALSE(PathExists(tmp + "link.wav"));
    EXPECT_FALSE(PathExists(tmp + "dirlink"));
    EXPECT_FALSE(PathExists(tmp + "3.wav"));
    EXPECT_TRUE(PathExists(tmp + "sub/x.wav")) << "subfolders are left alone";
    EXPECT_TRUE(PathExists(home.File("precious.txt")));
    EXPECT_TRUE(PathExists(home.File("folder/inside.txt")));
}

TEST(TaskBase, WithoutADataFolderNothingIsCleared)
{
    // Nothing can be created below /proc, so with both variables pointing there no data folder can
    // be made. Both are needed, because XDG_DATA_HOME would otherwise offer a way round a bad
    // HOME.
    ScopedEnv home("HOME", "/proc/none");
    ScopedEnv data("XDG_DATA_HOME", "/proc/none");
    EXPECT_EQ(GetTempFolder(), L"");
    EXPECT_EQ(MakeTempFilePath(L"wav"), L"");
    // With no folder the path is empty, and clearing reports -1 instead of the 0 it gives for a
    // folder it has emptied. A caller can tell the two apart.
    EXPECT_EQ(ClearTempFolder(), -1);
}

// Supplies the Run that a concrete task needs, so that the tests can call AnalyseInput of the base
// directly. No test here calls this Run.
class ProbeTask : public CqTaskAudioBase {
public:
    bool Run() override { return false; }
};

// Runs AnalyseInput over one file of each kind. An input may first be turned into a temporary
// file, then it is probed, and on failure the call itself has to remove what it made. On success
// that duty passes to the caller, through DeletePreparedInput.
TEST(TaskBase, AnalyseInputPreparesProbesAndCleansUp)
{
    AppHome home;
    QuietFfmpegLog();
    std::string error;
    ASSERT_TRUE(WriteMedia(home.File("song.mp3"), ShortMix(), {}, &error)) << error;
    std::vector<int16_t> pcm(22050);
    // A sine with a peak of 8000, so the APE file holds real sound and not silence.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(8000 * std::sin(double(i) * 0.05));
    ASSERT_TRUE(WriteApe(home.File("song.ape"), pcm, 22050));
    ASSERT_TRUE(WriteGarbage(home.File("broken.ape"), 3000));
    ASSERT_TRUE(WriteGarbage(home.File("junk.flac"), 3000));
    ASSERT_TRUE(WriteGarbage(home.File("clip.kux"), 3000));
    WriteOptions v;
    v.video.width = 96;
    v.video.height = 64;
    // Picture but no audio stream: the file can be probed, yet it is refused because there is
    // nothing to convert.
    ASSERT_TRUE(WriteVideoOnly(home.File("silent.mp4"), 1.0, v, &error)) << error;
    // A KUX file of two FLV segments.
    ASSERT_TRUE(WriteKuxOf(home.File("film.kux"), ShortMix(), 2, &error)) << error;
    // A KUX file whose index lists a segment the file does not hold: damaged, refused.
    ASSERT_TRUE(WriteMedia(home.File("part.flv"), ShortMix(), KuxSegmentOptions(), &error)) << error;
    // The same FLV part is given twice, but the last one is left out of the data while the index
    // still names it.
    KuxLayout cut;
    cut.dropLastSegment = true;
    ASSERT_TRUE(WriteKux(home.File("cut.kux"), {home.File("part.flv"), home.File("part.flv")}, cut, &error)) << error;
    // A playlist named .ts that lists the MP3: refused with a reason, the MP3 never read.
    ASSERT_TRUE(WriteText(home.File("list.ts"), "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" +
                                                     home.File("song.mp3") + "\n#EXT-X-ENDLIST\n"));
    // A plain FLV file named .kux: the remuxer refuses it, FFmpeg reads it.
    ASSERT_TRUE(WriteMedia(home.File("plain.kux"), ShortMix(), KuxSegmentOptions(), &error)) << error;
    // A WAV that declares 44.1 kHz stereo 16-bit PCM and holds no sample.
    const std::vector<uint8_t> emptyWav = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                           16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                                           4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    ASSERT_TRUE(WriteBytes(home.File("empty.wav"), emptyWav));

    // code is the result of AnalyseInput, and prepared says whether the record names a temporary
    // file instead of the source. A null message means that the test does not pin the text; an
    // empty one means that no error may be set. The file plain.kux succeeds with prepared false
    // because the source itself is probed.
    const struct { const char* name; int code; bool prepared; const wchar_t* message; } cases[] = {
        {"song.mp3", 0, false, L""},
        {"song.ape", 0, true, L""},
        {"broken.ape", -1, false, nullptr},
        {"junk.flac", -1, false, nullptr},
        {"clip.kux", -1, false, L"KUX文件转换失败"},
        {"film.kux", 0, true, L""},
        {"plain.kux", 0, false, L""},
        {"cut.kux", -1, false, L"KUX文件转换失败"},
        {"list.ts", -1, false, L"该文件是播放列表（列出其他文件），不是音视频文件，无法读取"},
        {"silent.mp4", -1, false, L"该视频播放没有声音，无法转音频，请播放核查，谢谢！"},
        {"empty.wav", -1, false, L"该文件没有声音，无法进行人声分离"}};
    for (const auto& c : cases) {
        // A new task for each case, so the error text of one file cannot be taken for that of the
        // next.
        ProbeTask task;
        MediaRecordPtr media;
        const std::wstring source = Utf8ToWide(home.File(c.name));
        EXPECT_EQ(task.AnalyseInput(source, media, nullptr), c.code) << c.name;
        // The record is set exactly when the code is 0, so a failed call leaves no half-filled
        // record behind.
        EXPECT_EQ(media != nullptr, c.code == 0) << c.name;
        if (c.message) {
            EXPECT_EQ(task.LastError(), c.message) << c.name;
        }
        if (media) {
            EXPECT_TRUE(media->hasAudio);
            EXPECT_EQ(media->path != source, c.prepared) << c.name;
            // Takes both paths because the record may name the source itself, as for song.mp3.
            // Only a path that is not the source may be deleted.
            DeletePreparedInput(media->path, source);
        }
        // For failed cases nothing was deleted by the test, so a count of 0 shows that
        // AnalyseInput removed its own temporary file. For song.ape and film.kux it shows that
        // DeletePreparedInput did.
        EXPECT_EQ(FilesIn(home.AppData() + "tmp"), 0u) << c.name << ": every exit cleans up";
    }
}

// A source path holding a wide character that is no Unicode scalar value reaches the
// probe as U+FFFD, so the probed record names the file differently from the source. That
// file is the source, not a prepared input, and must survive the analysis.
TEST(TaskBase, ASourceSpeltDifferentlyByTheProbeIsNeverDeleted)
{
    AppHome home;
    QuietFfmpegLog();
    std::string error;
    // wchar_t has 32 bits on Linux, so the lone surrogate 0xD800 fits in the wide path. Turned
    // into UTF-8 and back it comes out as U+FFFD, and the two wide strings no longer compare
    // equal.
    const std::wstring source = Utf8ToWide(home.File("a")) + wchar_t(0xD800) + L".wav";
    const std::string onDisk = WideToUtf8(source);
    ASSERT_TRUE(WriteMedia(onDisk, ShortMix(), {}, &error)) << error;
    {
        // The task lives only in this block, so whatever it deletes when it is destroyed has
        // happened before the file is looked for.
        auto task = std::make_shared<CqTaskAudioAnalysis>();
        task->sourcePath = source;
        task->Run();
        ASSERT_NE(task->media, nullptr);
        // Confirms that the case is the intended one: if the paths were equal, a plain string
        // comparison would be enough to protect the source.
        EXPECT_NE(task->media->path, source);
    }
    EXPECT_TRUE(PathExists(onDisk));
    // The same rule without a task: the first path differs from the source as a string but names
    // the same file, so the call must leave it alone.
    DeletePreparedInput(Utf8ToWide(onDisk), source);
    EXPECT_TRUE(PathExists(onDisk));
}

// Stop comes before AnalyseInput has made anything that could be interrupted. The task has to
// remember the request and look at it later, or the stop would be lost and the whole APE decoded.
TEST(TaskBase, AStopBeforeTheReaderExistsStillStopsIt)
{
    AppHome home;
    std::vector<int16_t> pcm(200000, 1000);
    ASSERT_TRUE(WriteApe(home.File("long.ape"), pcm, 44100));
    ProbeTask task;
    task.Stop();
    MediaRecordPtr media;
    // A stop has its own result, apart from the -1 of a failure, so the caller can stay silent
    // instead of reporting an error.
    EXPECT_EQ(task.AnalyseInput(Utf8ToWide(home.File("long.ape")), media, nullptr), AnalyseStopped);
    EXPECT_EQ(media, nullptr);
    EXPECT_EQ(FilesIn(home.AppData() + "tmp"), 0u);
}

// ---- Analysis tasks ----------------------------------------------------------------------------

// A task that runs until it is stopped.
class GateTask : public ITask {
public:
    // Announces that it runs, then sleeps until Stop. Waiting releases the mutex, so Stop can take
    // it. If Stop came first, the predicate is already true and Run returns at once.
    bool Run() override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_running = true;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_stopped; });
        return true;
    }
    bool Stop() override
    {
        // The flag is changed under the lock. Otherwise the change could fall between the waiter's
        // check and its sleep, and the wake-up would be missed.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopped = true;
        // Run and WaitRunning wait on the same condition variable for different flags, so all
        // waiters are woken and each checks its own.
        m_wake.notify_all();
        return true;
    }
    // Returns false if the task has not started within 30 s, so a stuck pool fails the test
    // instead of hanging it. The flag is not reset, so the answer stays true after the task has
    // ended.
    bool WaitRunning()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_running; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_running = false;
    bool m_stopped = false;
};

// Follows three readable files and one damaged file from the queue to the owner. Results arrive
// through the owner's message loop, so nothing can be checked until that loop has been pumped.
TEST(AnalysisTasks, ResultsAndTheIdleNoticeReachTheOwner)
{
    AppHome home;
    QuietFfmpegLog();
    std::string error;
    ASSERT_TRUE(WriteMedia(home.File("a.wav"), ShortMix(), {}, &error)) << error;
    ASSERT_TRUE(WriteMedia(home.File("b.flac"), ShortMix(2.5), {}, &error)) << error;
    // 30000 samples at 44.1 kHz last 0.68 s, just above the 0.5 s lower bound checked below.
    std::vector<int16_t> pcm(30000, 500);
    ASSERT_TRUE(WriteApe(home.File("c.ape"), pcm, 44100));
    ASSERT_TRUE(WriteGarbage(home.File("d.mp3"), 2000));
    // Declared before the pool and so destroyed after it: the pool posts to the owner's window for
    // as long as it exists.
    JobOwner owner;
    {
        CMgrTasksAnalysis pool;
        pool.SetNotifyWindow(owner.Window());
        // One worker, held by a gate while the files are queued, so that every analysis
        // is still in the pool when its path is queued a second time.
        pool.Counter().SetMaximum(1);
        auto gate = std::make_shared<GateTask>();
        pool.AddTask(L"gate", gate);
        ASSERT_TRUE(gate->WaitRunning());
        std::vector<std::shared_ptr<CFileInfo>> carriers;
        for (const char* name : {"a.wav", "b.flac", "c.ape", "d.mp3"}) {
            carriers.push_back(std::make_shared<CFileInfo>(Utf8ToWide(home.File(name))));
            QueueAnalysisTask(pool, carriers.back(), owner.AnalysisCallback());
        }
        // The same path again while its task is in the pool: dropped without a result.
        QueueAnalysisTask(pool, carriers[0], owner.AnalysisCallback());
        // Ends the gate and frees the only worker, which can now take up the queued analyses.
        ASSERT_TRUE(pool.CancelTask(L"gate"));
        ASSERT_TRUE(owner.PumpUntil([&] { return owner.results.size() >= 4 && !owner.idleNotices.empty(); }));
        // Takes in whatever is still waiting, without further delay. A result for the path that
        // was queued twice would raise the count to five here.
        owner.PumpUntil([] { return false; }, std::chrono::seconds(0));
        ASSERT_EQ(owner.results.size(), 4u);
        // Looked up by path, so the checks do not depend on the order in which the results came
        // in. The raw pointers stay valid because owner.results is not changed any more.
        std::map<std::wstring, const AnalysisResult*> byPath;
        for (const auto& r : owner.results) byPath[r->path] = r.get();
        for (size_t i = 0; i < 3; ++i) {
            const AnalysisResult* r = byPath.at(carriers[i]->path);
            EXPECT_EQ(r->code, 0);
            EXPECT_EQ(r->key, carriers[i]->Key());
            ASSERT_NE(r->media, nullptr);
            EXPECT_GT(r->media->duration, 0.5);
        }
        EXPECT_NEAR(byPath.at(carriers[1]->path)->media->duration, 2.5, 0.1);
        // A file that cannot be read still delivers a result, with code -1 and no record, so the
        // owner can mark its item as failed.
        EXPECT_EQ(byPath.at(carriers[3]->path)->code, -1);
        EXPECT_EQ(byPath.at(carriers[3]->path)->media, nullptr);
        // The notice carries the address of the pool as its base class. The cast to CTaskManager*
        // comes first because the address of a base part may differ from that of the whole object.
        EXPECT_EQ(owner.idleNotices.back(), reinterpret_cast<LPARAM>(static_cast<CTaskManager*>(&pool)));
    }
    // Counted once the pool is gone, when no task of it can still be writing.
    EXPECT_EQ(FilesIn(home.AppData() + "tmp"), 0u) << "the APE's temporary WAV is gone";
}

// The stop may find the analysis still queued or already decoding. In both cases no result may
// reach the owner and no temporary file may stay.
TEST(AnalysisTasks, AStoppedAnalysisDeliversNothing)
{
    AppHome home;
    std::vector<int16_t> pcm(400000, 700);
    ASSERT_TRUE(WriteApe(home.File("big.ape"), pcm, 44100));
    JobOwner owner;
    {
        CMgrTasksAnalysis pool;
        auto carrier = std::make_shared<CFileInfo>(Utf8ToWide(home.File("big.ape")));
        QueueAnalysisTask(pool, carrier, owner.AnalysisCallback());
        pool.StopAll(true);
    }
    // Results only arrive while messages are pumped, so a whole second is pumped with a predicate
    // that cannot end it early. Without it the empty list would prove nothing.
    owner.PumpUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_TRUE(owner.results.empty());
    EXPECT_EQ(FilesIn(home.AppData() + "tmp"), 0u);
}

// Tasks are filed under their path, and CancelFileTask finds one by the path of the file item it
// is given. The second gate task must keep running throughout.
TEST(AnalysisTasks, CancellingAFileTaskStopsTheTaskOfItsPathOnly)
{
    CMgrTasksAnalysis pool;
    auto listed = std::make_shared<CFileInfo>(L"/music/a.mp3");
    auto other = std::make_shared<CFileInfo>(L"/music/b.mp3");
    auto gate = std::make_shared<GateTask>();
    auto keep = std::make_shared<GateTask>();
    pool.AddTask(listed->path, gate);
    pool.AddTask(L"/music/c.mp3", keep);
    // Makes sure that the cancel below meets a running task and not one still in the queue.
    ASSERT_TRUE(gate->WaitRunning());
    EXPECT_FALSE(pool.CancelFileTask(other)) << "no task for that path";
    EXPECT_FALSE(pool.CancelFileTask(nullptr));
    EXPECT_TRUE(pool.CancelFileTask(listed));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The cancel only asks the task to stop; leaving the pool takes a moment longer. The deadline
    // turns a task that stays into a failed check instead of an endless loop.
    while (pool.HasTask(listed->path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(pool.HasTask(listed->path));
    EXPECT_TRUE(pool.HasTask(L"/music/c.mp3"));
    // The remaining gate task runs until it is stopped, so it has to be stopped before the pool
    // goes out of scope.
    pool.StopAll(true);
}

// ---- Separation task ---------------------------------------------------------------------------

TEST(SeparationTask, AStopAfterTheRunNeverDeletesAFinishedOutput)
{
    AppHome home;
    QuietFfmpegLog();
    std::string error;
    ASSERT_TRUE(WriteMedia(home.File("s.wav"), ShortMix(), {}, &error)) << error;
    std::vector<TaskStatus> reports;
    {
        auto task = std::make_shared<CqTaskAudioProcess>();
        task->sourcePath = Utf8ToWide(home.File("s.wav"));
        task->outputPath = Utf8ToWide(home.File("s_out.mp3"));
        task->percent = std::make_shared<std::atomic<int32_t>>(0);
        task->options.effects.flags = EffectVolume;
        task->statusCallback = [&](uint32_t, uint64_t, int64_t l) {
            // The callback gets the address of the status as an integer. The status is copied,
            // because nothing here keeps the object at that address alive.
            reports.push_back(*reinterpret_cast<TaskStatus*>(l));
            return 0;
        };
        EXPECT_TRUE(task->Run());
        task->Stop();  // the UI's stop arrives late
    }
    // One report at the start and one at the end. The late stop adds no third and does not turn
    // the finished state into another one.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].state, TaskStateRunning);
    EXPECT_EQ(reports[1].state, TaskStateDone);
    EXPECT_TRUE(PathExists(home.File("s_out.mp3")));
}

// On failure the output has to go while the source stays as it was, byte for byte. The task ends
// its life in the inner block, so removal on destruction counts as well.
TEST(SeparationTask, AFailedRunDeletesItsOutputAndSaysWhy)
{
    AppHome home;
    QuietFfmpegLog();
    std::string error;
    ASSERT_TRUE(WriteGarbage(home.File("bad.wav"), 4000));
    ASSERT_TRUE(WriteMedia(home.File("good.m4a"), ToneMix(2.0), {}, &error)) << error;
    ASSERT_TRUE(WriteM4aWithGarbledSound(home.File("good.m4a"), home.File("bad.m4a")));
    // A file nothing can read, and one whose container is whole but whose sound is
    // damaged: the engine's reason for the second says so.
    const struct { const char* source; const wchar_t* reason; } kCases[] = {
        {"bad.wav", nullptr},
        {"bad.m4a", L"文件中的音频数据已损坏，无法解码出任何声音"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source);
        const std::string source = home.File(c.source);
        const std::string output = source + "_out.mp3";
        ASSERT_TRUE(WriteBytes(output, {}));  // the reserved name
        const std::vector<uint8_t> before = ReadBytes(source);
        std::vector<TaskStatus> reports;
        {
            CqTaskAudioProcess task;
            task.sourcePath = Utf8ToWide(source);
            task.outputPath = Utf8ToWide(output);
            task.statusCallback = [&](uint32_t, uint64_t, int64_t l) {
                reports.push_back(*reinterpret_cast<TaskStatus*>(l));
                return 0;
            };
            task.Run();
        }
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].state, TaskStateFailed);
        if (c.reason) {
            EXPECT_EQ(reports[1].error, c.reason);
        }
        EXPECT_FALSE(PathExists(output));
        EXPECT_EQ(ReadBytes(source), before);  // the source is never changed
    }
}

// The steps run in order on one task, so each result depends on the one before. 20 of 100 is a
// step back, 150 of 100 and -5 are out of range and a total of 0 cannot be divided by: all leave
// 30. 999 of 1000 is cut to 99, so 100 appears only when all is done.
TEST(SeparationTask, ProgressIsClampedAndNeverGoesBack)
{
    CqTaskAudioProcess task;
    task.percent = std::make_shared<std::atomic<int32_t>>(0);
    const struct { int64_t done, total; int want; } steps[] = {
        {30, 100, 30}, {20, 100, 30}, {150, 100, 30}, {5, 0, 30}, {-5, 100, 30}, {999, 1000, 99}, {100, 100, 100}};
    for (const auto& s : steps) {
        task.OnProgress(L"x", s.done, s.total);
        EXPECT_EQ(task.percent->load(), s.want) << s.done << "/" << s.total;
    }
}

TEST(FillJobOptions, TableOfCases)
{
    // The right-hand fields are what the job must hold. In flac, width and height, -1 is the value
    // of a setting left alone; a vorbis of 0 or a bitRate of -1 means that the row does not check
    // it.
    struct Case {
        int format;
        int quality;
        int bits;
        int coverW, coverH;
        const wchar_t* mediaPath;
        const char* muxer;
        int codec;
        int vorbis, flac;
        double bitRate;
        int keepVideo, width, height;
    };
    // The unit of quality depends on the format: 256000 becomes 256.0 as a bit rate, 5000 becomes
    // Vorbis quality 5, with 2 for the unset -1, and 8000 becomes FLAC level 8. Format 1 picks its
    // PCM codec by the bits per sample, and 16 bits leave the codec at 0.
    const Case cases[] = {
        {6, 256000, 16, 0, 0, L"/a/x.wav", "ipod", 0, 0, -1, 256.0, 0, -1, -1},
        {2, 5000, 16, 0, 0, L"/a/x.wav", "", 0, 5, -1, -1, 0, -1, -1},
        {2, -1, 16, 0, 0, L"/a/x.wav", "", 0, 2, -1, -1, 0, -1, -1},
        {3, 8000, 16, 0, 0, L"/a/x.wav", "", 0, 0, 8, -1, 0, -1, -1},
        {1, 0, 24, 0, 0, L"/a/x.wav", "", AV_CODEC_ID_PCM_S24LE, 0, -1, -1, 0, -1, -1},
        {1, 0, 8, 0, 0, L"/a/x.wav", "", AV_CODEC_ID_PCM_U8, 0, -1, -1, 0, -1, -1},
        {1, 0, 32, 0, 0, L"/a/x.wav", "", AV_CODEC_ID_PCM_S32LE, 0, -1, -1, 0, -1, -1},
        {1, 0, 16, 0, 0, L"/a/x.wav", "", 0, 0, -1, -1, 0, -1, -1},
        {0, 128000, 16, 3000, 3000, L"/a/x.mp3", "", 0, 0, -1, 128.0, 1, 750, 750},
        {0, 128000, 16, 3000, 1, L"/a/x.mp3", "", 0, 0, -1, 128.0, 1, 750, 1},
        {0, 128000, 16, 500, 400, L"/a/x.mp3", "", 0, 0, -1, 128.0, 1, -1, -1},
        {5, 128000, 16, 500, 400, L"/a/x.mp3", "", 0, 0, -1, 128.0, 0, -1, -1},
        {0, 128000, 16, 640, 480, L"/a/x.mkv", "", 0, 0, -1, 128.0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        MCMedia m;
        m.path = c.mediaPath;
        m.hasAudio = true;
        m.audio.bitsPerSample = c.bits;
        // A picture size without hasVideo stands for a cover. 3000x3000 shrinks to 750x750; 3000x1
        // would shrink to a height of 0.25 and is held at 1; 500x400 is small enough to stay. The
        // .mkv row has a size too, but its picture is not kept.
        m.video.width = c.coverW;
        m.video.height = c.coverH;
        OutputOptions o;
        o.formatId = c.format;
        o.quality = c.quality;
        JobOptions job;
        EXPECT_TRUE(FillJobOptions(job, m, o));
        const std::string where = "format " + std::to_string(c.format) + " cover " + std::to_string(c.coverW);
        EXPECT_EQ(job.muxerName, c.muxer) << where;
        EXPECT_EQ(job.codecIds[1], c.codec) << where;
        if (c.vorbis) {
            EXPECT_EQ(job.vorbisQuality, c.vorbis) << where;
        }
        EXPECT_EQ(job.flacCompressionLevel, c.flac) << where;
        if (c.bitRate > 0) {
            EXPECT_DOUBLE_EQ(job.audioBitRate, c.bitRate) << where;
        }
        EXPECT_EQ(job.keepVideo, c.keepVideo) << where;
        EXPECT_EQ(job.width, c.width) << where;
        EXPECT_EQ(job.height, c.height) << where;
        // Holds for every row: the audio is encoded anew, even where source and output share a
        // format.
        EXPECT_EQ(job.allowStreamCopy, 0);
    }
}

TEST(FillJobOptions, VideoOutputs)
{
    MCMedia m;
    m.path = L"/a/clip.mp4";
    m.hasAudio = m.hasVideo = true;
    OutputOptions o;
    o.formatId = 60;
    o.width = 640;
    o.height = 360;
    o.fps = 25;
    o.tags.title = L"标题";
    o.tags.date = L"2024";
    // 72 is 64 + 8, two flag bits, so two effects are expected in the job below.
    o.effects.flags = 72;
    JobOptions job;
    FillJobOptions(job, m, o);
    EXPECT_EQ(job.keepVideo, 1);
    EXPECT_EQ(job.keepAudio, 1);
    EXPECT_EQ(job.codecIds[1], 0) << "no codec chosen: the engine chooses";
    EXPECT_EQ(job.width, 640);
    EXPECT_EQ(job.frameRateNum, 25);
    EXPECT_EQ(job.frameRateDen, 1);
    EXPECT_EQ(job.tags.GetTitle(L""), L"标题");
    EXPECT_EQ(job.tags.GetDate(L""), L"2024");
    EXPECT_EQ(job.edits.effects.size(), 2u);
    o.audioCodec = L"libmp3lame";
    o.formatId = 58;
    JobOptions mkv;
    FillJobOptions(mkv, m, o);
    // The option names an encoder, the job holds a codec id, so the name libmp3lame has to be
    // looked up.
    EXPECT_EQ(mkv.codecIds[1], AV_CODEC_ID_MP3);
    MCMedia mp3;
    mp3.path = L"/a/s.mp3";
    OutputOptions mp3Out;
    JobOptions tagged;
    mp3Out.tags.date = L"1999";
    FillJobOptions(tagged, mp3, mp3Out);
    // The key under which the date is stored depends on the job: here it is TYER, the year frame
    // of ID3v2.3.
    EXPECT_EQ(tagged.tags.DateKey(), L"TYER");
}

}  // namespace
