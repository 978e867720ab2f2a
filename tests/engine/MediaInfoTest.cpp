#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "MCMedia.h"
#include "MCString.h"
#include "MediaFixture.h"
#include "MediaInfoQuery.h"
#include "MediaProbe.h"

using namespace bvtest;

TEST(MediaInfo, ParseHmsDuration)
{
    const struct { const wchar_t* text; double want; } kCases[] = {
        {L"00:03:25.123", 205.123}, {L"01:00:00.000", 3600}, {L"", 0}, {L"1:02", 3602},
        {L"42.5", 42.5}, {L"Unable to load MediaInfo", 0}, {L"nan", 0}, {L"inf:inf:inf", 0},
        {L"00:00:01.5", 1.5},
    };
    for (const auto& c : kCases) {
        const double v = ParseHmsDuration(c.text);
        EXPECT_TRUE(std::isfinite(v)) << c.text;
        EXPECT_NEAR(v, c.want, 1e-9) << c.text;
    }
}

TEST(MediaInfo, Utf8ToWide)
{
    // Written out as code points, so the test does not lean on the conversion
    // it checks.
    const struct { std::string utf8; std::wstring want; } kCases[] = {
        {"/\xE9\x9F\xB3\xE4\xB9\x90/\xE6\xAD\x8C\xE6\x9B\xB2.mp3",  // "/音乐/歌曲.mp3"
         {L'/', wchar_t(0x97F3), wchar_t(0x4E50), L'/', wchar_t(0x6B4C), wchar_t(0x66F2), L'.', L'm', L'p', L'3'}},
        {"", L""},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", {L'c', L'a', L'f', wchar_t(0xE9), L' ', wchar_t(0x1F3B5)}},
        // Invalid bytes are replaced, never dropped.
        {"a\xFF" "b", {L'a', wchar_t(0xFFFD), L'b'}},
        {"\xC3", {wchar_t(0xFFFD)}},
        // The text ends at its first zero byte, as the Windows conversion's
        // terminated buffer does.
        {std::string("ab\0cd", 5), L"ab"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(MediaInfoUtf8ToWide(c.utf8), c.want) << testing::PrintToString(c.utf8);
}

TEST(MediaInfo, QueriesAnswerFromTheFile)
{
    ASSERT_TRUE(MediaInfoAvailable());
    TempDir dir;
    Mix mix;
    mix.Add(Sine(330).LevelDb(-10).For(3.0));
    WriteOptions o;
    o.bitRate = 128000;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("cbr.mp3"), mix, o, &err)) << err;
    const std::wstring mp3 = MCUtf8ToWide(dir.File("cbr.mp3"));
    EXPECT_DOUBLE_EQ(MediaInfoGetAudioBitRate(mp3.c_str()), 128.0);
    EXPECT_EQ(MediaInfoGetVideoBitRate(mp3.c_str()), 0);  // audio only
    EXPECT_NEAR(MediaInfoGetDuration(mp3.c_str()), 3.0, 0.1);
    EXPECT_NEAR(MediaInfoGetDuration(dir.File("cbr.mp3").c_str()), 3.0, 0.1);

    // A path outside ASCII, with blanks, reaches MediaInfo intact whatever the
    // locale of this process.
    std::filesystem::create_directory(dir.File("音乐 歌"));
    const std::string odd = dir.File("音乐 歌/cbr é.mp3");
    std::filesystem::copy_file(dir.File("cbr.mp3"), odd);
    EXPECT_DOUBLE_EQ(MediaInfoGetAudioBitRate(MCUtf8ToWide(odd).c_str()), 128.0);

    WriteOptions v;
    v.withVideo = true;
    v.video.width = 160;
    v.video.height = 120;
    v.video.codec = "mpeg4";
    v.video.bitRate = 400000;
    ASSERT_TRUE(WriteMedia(dir.File("clip.avi"), mix, v, &err)) << err;
    const std::wstring avi = MCUtf8ToWide(dir.File("clip.avi"));
    const int kbps = MediaInfoGetVideoBitRate(avi.c_str());
    EXPECT_GT(kbps, 50);
    EXPECT_LT(kbps, 2000);
}

TEST(MediaInfo, FieldsComeAsTextOrAsAnError)
{
    ASSERT_TRUE(MediaInfoAvailable());
    TempDir dir;
    Mix mix;
    mix.Add(Sine(330).For(2.0));
    ASSERT_TRUE(WriteMedia(dir.File("a.wav"), mix));
    const std::wstring wav = MCUtf8ToWide(dir.File("a.wav"));
    std::wstring text = L"left over";
    ASSERT_EQ(MediaInfoGetField(wav.c_str(), MediaInfoStreamGeneral, L"Format", text), 0);
    EXPECT_EQ(text, L"Wave");
    // A field MediaInfo has no value for, and a file it cannot read, are
    // answered: with empty text.
    text = L"left over";
    EXPECT_EQ(MediaInfoGetField(wav.c_str(), MediaInfoStreamVideo, L"BitRate", text), 0);
    EXPECT_EQ(text, L"");
    text = L"left over";
    EXPECT_EQ(MediaInfoGetField(L"/nonexistent/file.mp3", MediaInfoStreamGeneral, L"Duration/String3", text), 0);
    EXPECT_EQ(text, L"");
    // A question that cannot be asked gives an error and no text.
    text = L"left over";
    EXPECT_EQ(MediaInfoGetField(nullptr, MediaInfoStreamGeneral, L"Format", text), -EINVAL);
    EXPECT_EQ(text, L"");
    text = L"left over";
    EXPECT_EQ(MediaInfoGetField(wav.c_str(), MediaInfoStreamGeneral, nullptr, text), -EINVAL);
    EXPECT_EQ(text, L"");
}

TEST(MediaInfo, UnreadableFilesAndNullPathsGiveZero)
{
    EXPECT_EQ(MediaInfoGetDuration(L"/nonexistent/file.mp3"), 0.0);
    EXPECT_EQ(MediaInfoGetAudioBitRate(L"/nonexistent/file.mp3"), 0.0);
    EXPECT_EQ(MediaInfoGetVideoBitRate(L"/nonexistent/file.mp3"), 0);
    EXPECT_EQ(MediaInfoGetDuration(static_cast<const wchar_t*>(nullptr)), 0.0);
    EXPECT_EQ(MediaInfoGetDuration(static_cast<const char*>(nullptr)), 0.0);
}

// Runs in a fresh process: the library must not have been loaded before.
TEST(MediaInfoDeathTest, MissingLibraryGivesZeroAndTheProbeStillWorks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempDir dir;
            Mix mix;
            mix.Add(Sine(440).For(1.0));
            if (!WriteMedia(dir.File("a.wav"), mix))
                std::exit(2);
            MediaInfoSetLibraryName("libmediainfo-not-installed.so.0");
            const std::wstring wav = MCUtf8ToWide(dir.File("a.wav"));
            if (MediaInfoAvailable() || MediaInfoGetDuration(wav.c_str()) != 0 ||
                MediaInfoGetAudioBitRate(wav.c_str()) != 0 || MediaInfoGetVideoBitRate(wav.c_str()) != 0)
                std::exit(3);
            // No text stands in for the missing library's field: it is empty,
            // with an error.
            std::wstring text = L"left over";
            if (MediaInfoGetField(wav.c_str(), MediaInfoStreamGeneral, L"Duration/String3", text) != -ELIBACC ||
                !text.empty())
                std::exit(5);
            MediaProbe probe;
            std::unique_ptr<MCMedia> m(probe.Probe(dir.File("a.wav").c_str()));
            if (!m || !m->hasAudio || std::fabs(m->duration - 1.0) > 0.05)
                std::exit(4);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Damaged Matroska and FLV files of 1.4 and 1.6 kB on which Debian's MediaInfo
// loops without end (found by fuzzing the probe; fed from a buffer, as the
// query program feeds it, MediaInfo still loops on the FLV). The probe must
// come back, with sane numbers; once MediaInfo has hung on a file, it is not
// asked again.
TEST(MediaInfo, LoopingFilesDoNotHangTheProbe)
{
    const char* src = std::getenv("BV_TEST_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    MediaInfoSetTimeout(1000);
    for (const char* name : {"mediainfo-loop.mkv", "mediainfo-loop.flv"}) {
        const std::string path = std::string(src) + "/tests/engine/data/" + name;
        const std::wstring w = MCUtf8ToWide(path);
        const double duration = MediaInfoGetDuration(w.c_str());
        EXPECT_TRUE(std::isfinite(duration) && duration >= 0.0 && duration < 1.0) << name;
        EXPECT_EQ(MediaInfoGetAudioBitRate(w.c_str()), 0.0) << name;
        MediaProbe probe;
        std::unique_ptr<MCMedia> m(probe.Probe(path.c_str()));
        if (m) {
            EXPECT_GE(m->duration, 0.0) << name;
            EXPECT_TRUE(std::isfinite(m->duration)) << name;
            EXPECT_GE(m->audio.bitRateKbps, 0.0) << name;
        }
    }
    // A readable file is still answered after a hang.
    TempDir dir;
    Mix mix;
    mix.Add(Sine(440).For(2.0));
    ASSERT_TRUE(WriteMedia(dir.File("ok.mp3"), mix));
    const std::wstring ok = MCUtf8ToWide(dir.File("ok.mp3"));
    MediaInfoSetTimeout(10000);
    EXPECT_NEAR(MediaInfoGetDuration(ok.c_str()), 2.0, 0.1);
}

namespace {

// Writes an executable shell script to stand in for the query program.
std::string StandIn(const TempDir& dir, const std::string& name, const std::string& body)
{
    const std::string path = dir.File(name);
    EXPECT_TRUE(WriteText(path, "#!/bin/bash\n" + body + "\n"));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// A stand-in that speaks the query program's protocol: it writes its arguments
// to `args`, appends each request (path, then kind and parameter pairs) and its
// process id to `requests`, and answers every field with `answer`.
std::string Answering(const TempDir& dir, const std::string& name, const std::string& args,
                      const std::string& requests, const std::string& answer)
{
    return StandIn(dir, name,
                   "printf '%s\\n' \"$@\" > '" + args + "'\n"
                   "while IFS= read -r -d '' path; do\n"
                   "  req=(\"$path\"); n=0\n"
                   "  while IFS= read -r -d '' kind && [ -n \"$kind\" ]; do\n"
                   "    IFS= read -r -d '' param; req+=(\"$kind\" \"$param\"); n=$((n+1))\n"
                   "  done\n"
                   "  printf '%s\\n' \"${req[@]}\" $$ >> '" + requests + "'\n"
                   "  for ((i = 0; i < n; i++)); do printf '" + answer + "\\0'; done\n"
                   "done");
}

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Puts the query program found beside the test back in place at the end.
struct QueryProgramGuard {
    ~QueryProgramGuard()
    {
        MediaInfoSetQueryProgram(nullptr);
        MediaInfoSetTimeout(10000);
    }
};

} // namespace

// The answer is what the query program writes back; it is handed the library
// and the time limit, and asked, for the probe's fields, all three at once
// about the file.
TEST(MediaInfo, AnswersComeFromTheQueryProgram)
{
    ASSERT_TRUE(MediaInfoAvailable());
    QueryProgramGuard restore;
    TempDir dir;
    const std::string media = dir.File("stück 1.mp3");
    ASSERT_TRUE(WriteText(media, "not looked at by the stand-ins"));
    const std::wstring w = MCUtf8ToWide(media);
    const std::string args = dir.File("args.txt"), requests = dir.File("requests.txt");
    const std::vector<std::string> probeFields{"0", "Duration/String3", "2", "BitRate", "1", "BitRate"};

    MediaInfoSetQueryProgram(Answering(dir, "answers", args, requests, "00:01:05.500").c_str());
    EXPECT_DOUBLE_EQ(MediaInfoGetDuration(w.c_str()), 65.5);
    EXPECT_EQ(Lines(args), (std::vector<std::string>{"libmediainfo.so.0", "10000"}));
    std::vector<std::string> want{media};
    want.insert(want.end(), probeFields.begin(), probeFields.end());
    std::vector<std::string> got = Lines(requests);
    ASSERT_EQ(got.size(), want.size() + 1);
    got.pop_back();  // the process id
    EXPECT_EQ(got, want);

    std::filesystem::remove(requests);
    MediaInfoSetQueryProgram(Answering(dir, "rate", args, requests, "2500500").c_str());
    EXPECT_EQ(MediaInfoGetVideoBitRate(w.c_str()), 2500);
    EXPECT_DOUBLE_EQ(MediaInfoGetAudioBitRate(w.c_str()), 2500.5);
    EXPECT_EQ(Lines(requests).size(), want.size() + 1) << "the second field comes from the first answer";
    // A field that is not one of the probe's is asked alone.
    std::wstring text;
    ASSERT_EQ(MediaInfoGetField(w.c_str(), MediaInfoStreamGeneral, L"Format", text), 0);
    EXPECT_EQ(text, L"2500500");
    got = Lines(requests);
    ASSERT_EQ(got.size(), want.size() + 1 + 4);
    EXPECT_EQ(std::vector<std::string>(got.begin() + long(want.size()) + 1, got.end() - 1),
              (std::vector<std::string>{media, "0", "Format"}));

    // Programs that fail, die or cannot be started answer nothing, and none of
    // that counts as a hang: the working program afterwards is asked again.
    const std::string failing[] = {
        StandIn(dir, "fails", "exit 3"),
        StandIn(dir, "dies", "printf '00:01'; kill -9 $$"),
        StandIn(dir, "garbles", "printf 'a\\0b\\0c\\0d\\0'; sleep 5"),
        dir.File("no-such-program"),
        dir.File("args.txt"),  // not executable
    };
    const int wantErrors[] = {-EIO, -EIO, -EIO, -ENOENT, -EACCES};
    for (size_t i = 0; i < std::size(failing); ++i) {
        MediaInfoSetQueryProgram(failing[i].c_str());
        EXPECT_EQ(MediaInfoGetDuration(w.c_str()), 0.0) << failing[i];
        text = L"left over";
        EXPECT_EQ(MediaInfoGetField(w.c_str(), MediaInfoStreamGeneral, L"Duration/String3", text), wantErrors[i])
            << failing[i];
        EXPECT_EQ(text, L"") << failing[i];
    }
    MediaInfoSetQueryProgram(dir.File("answers").c_str());
    EXPECT_DOUBLE_EQ(MediaInfoGetDuration(w.c_str()), 65.5);
}

// One program answers question after question; when it has gone away between
// two questions, a fresh one answers the next.
TEST(MediaInfo, ProgramStaysRunningAndIsReplacedWhenGone)
{
    ASSERT_TRUE(MediaInfoAvailable());
    QueryProgramGuard restore;
    TempDir dir;
    std::vector<std::wstring> files;
    for (int i = 0; i < 3; ++i) {
        const std::string f = dir.File("f" + std::to_string(i) + ".mp3");
        ASSERT_TRUE(WriteText(f, "file " + std::to_string(i)));
        files.push_back(MCUtf8ToWide(f));
    }
    const std::string requests = dir.File("requests.txt");
    MediaInfoSetQueryProgram(Answering(dir, "answers", dir.File("args.txt"), requests, "00:00:07.000").c_str());
    EXPECT_DOUBLE_EQ(MediaInfoGetDuration(files[0].c_str()), 7.0);
    EXPECT_DOUBLE_EQ(MediaInfoGetDuration(files[1].c_str()), 7.0);
    std::vector<std::string> lines = Lines(requests);
    ASSERT_EQ(lines.size(), 16u);  // two requests of path, three pairs and the id
    EXPECT_EQ(lines[7], lines[15]) << "one program answered both";

    ASSERT_EQ(kill(pid_t(std::stol(lines[15])), SIGKILL), 0);
    EXPECT_DOUBLE_EQ(MediaInfoGetDuration(files[2].c_str()), 7.0);
    lines = Lines(requests);
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_NE(lines[23], lines[15]);
}

// A program that does not answer in time is killed and reaped; the same file,
// unchanged, is then not asked about again, while a changed one is.
TEST(MediaInfo, ProgramOutOfTimeIsKilledAndTheFileRemembered)
{
    ASSERT_TRUE(MediaInfoAvailable());
    QueryProgramGuard restore;
    TempDir dir;
    Mix mix;
    mix.Add(Sine(440).For(2.0));
    ASSERT_TRUE(WriteMedia(dir.File("a.mp3"), mix));
    const std::wstring w = MCUtf8ToWide(dir.File("a.mp3"));
    const std::string pidFile = dir.File("pid");

    MediaInfoSetTimeout(3000);
    MediaInfoSetQueryProgram(StandIn(dir, "hangs", "echo $$ > '" + pidFile + "'; exec sleep 600").c_str());
    EXPECT_EQ(MediaInfoGetDuration(w.c_str()), 0.0);
    const std::vector<std::string> pid = Lines(pidFile);
    ASSERT_EQ(pid.size(), 1u);
    errno = 0;
    EXPECT_EQ(kill(pid_t(std::stol(pid[0])), 0), -1);
    EXPECT_EQ(errno, ESRCH);

    MediaInfoSetQueryProgram(nullptr);
    MediaInfoSetTimeout(10000);
    EXPECT_EQ(MediaInfoGetDuration(w.c_str()), 0.0);  // remembered
    std::wstring text;
    EXPECT_EQ(MediaInfoGetField(w.c_str(), MediaInfoStreamGeneral, L"Duration/String3", text), -ETIMEDOUT);
    EXPECT_EQ(MediaInfoGetAudioBitRate(w.c_str()), 0.0);
    Mix longer;
    longer.Add(Sine(440).For(3.0));
    ASSERT_TRUE(WriteMedia(dir.File("a.mp3"), longer));  // a changed file is asked again
    EXPECT_NEAR(MediaInfoGetDuration(w.c_str()), 3.0, 0.1);
}

// Two workers asking at once each get their own file's answer.
TEST(MediaInfo, ConcurrentQueriesKeepTheirAnswers)
{
    ASSERT_TRUE(MediaInfoAvailable());
    TempDir dir;
    Mix mix;
    mix.Add(Sine(330).For(1.0));
    const int rates[] = {64000, 192000};
    std::vector<std::wstring> files;
    for (int rate : rates) {
        WriteOptions o;
        o.bitRate = rate;
        const std::string path = dir.File(std::to_string(rate) + ".mp3");
        ASSERT_TRUE(WriteMedia(path, mix, o));
        files.push_back(MCUtf8ToWide(path));
    }
    double answers[2][4] = {};
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; ++t)
        workers.emplace_back([&, t] {
            for (double& a : answers[t])
                a = MediaInfoGetAudioBitRate(files[size_t(t)].c_str());
        });
    for (std::thread& w : workers)
        w.join();
    for (int t = 0; t < 2; ++t)
        for (double a : answers[t])
            EXPECT_DOUBLE_EQ(a, rates[t] / 1000.0) << t;
}

// A query program whose caller has gone ends by itself even while its input
// stays open (as when MediaInfo is stuck in a file and no end of input arrives):
// here the caller is a shell that starts it on an endless pipe and exits.
TEST(MediaInfo, QueryProgramEndsWhenItsCallerIsGone)
{
    ASSERT_TRUE(MediaInfoAvailable());
    TempDir dir;
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bv_mediainfo_query").string();
    const std::string pidFile = dir.File("pid");
    // $! of a pipeline started in the background is its last command: the
    // program itself, whose parent is the shell. While the shell lives, the
    // program keeps running (the shell notes its name); then the shell exits.
    const std::string commFile = dir.File("comm");
    // The shell waits for the program to have replaced its forked copy, as a
    // loaded machine may take a while to start it.
    const std::string cmd = "sh -c 'sleep 30 | \"" + program + "\" libmediainfo.so.0 & p=$!; echo $p > \"" + pidFile +
                            "\"; i=0; while [ $i -lt 600 ] && [ \"$(cat /proc/$p/comm)\" != bv_mediainfo_qu ]; do "
                            "sleep 0.1; i=$((i+1)); done; cat /proc/$p/comm > \"" + commFile + "\"'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::vector<std::string> lines = Lines(pidFile);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Lines(commFile), (std::vector<std::string>{"bv_mediainfo_qu"}));
    const auto running = [&] {
        std::ifstream stat("/proc/" + lines[0] + "/stat");
        std::string statLine;
        std::getline(stat, statLine);
        return statLine.find("(bv_mediainfo_qu) ") != std::string::npos && statLine.find(") Z") == std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(running()) << "the query program outlived its caller";
}

namespace {

// A stand-in that answers every field of a request with the request's path
// after `delay` seconds, and logs the path and its process id to `requests`
// when the request has come and to `answered` once the whole answer is written;
// it never answers about a path that ends in "hang".
std::string EchoingPath(const TempDir& dir, const std::string& requests, const std::string& answered,
                        const std::string& delay)
{
    return StandIn(dir, "echo-path",
                   "while IFS= read -r -d '' path; do\n"
                   "  n=0\n"
                   "  while IFS= read -r -d '' kind && [ -n \"$kind\" ]; do IFS= read -r -d '' param; n=$((n+1)); done\n"
                   "  printf '%s %s\\n' \"$path\" $$ >> '" + requests + "'\n"
                   "  case \"$path\" in *hang) exec sleep 600;; esac\n"
                   "  sleep " + delay + "\n"
                   "  for ((i = 0; i < n; i++)); do printf '%s\\0' \"$path\"; done\n"
                   "  printf '%s %s\\n' \"$path\" $$ >> '" + answered + "'\n"
                   "done");
}

// Waits until the file holds `count` lines or more; a loaded machine may take
// long to run a stand-in, so the deadline is generous.
bool WaitForLines(const std::string& path, size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Lines(path).size() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::wstring Field(const std::wstring& path)
{
    std::wstring text;
    EXPECT_EQ(MediaInfoGetField(path.c_str(), MediaInfoStreamGeneral, L"Duration/String3", text), 0);
    return text;
}

} // namespace

// A question asked ahead is answered once, to the query about its own file;
// one let go unanswered is finished by its program in the background, whose
// answer reaches no other query, and the program then serves again; one that
// runs out of time meanwhile is killed.
TEST(MediaInfo, QuestionsAskedAheadAreTakenOrDropped)
{
    ASSERT_TRUE(MediaInfoAvailable());
    QueryProgramGuard restore;
    TempDir dir;
    std::wstring files[6];
    const char* names[] = {"a.mkv", "b.mkv", "c.mkv", "d.mkv", "e.hang", "f.mkv"};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(WriteText(dir.File(names[i]), names[i]));
        files[i] = MCUtf8ToWide(dir.File(names[i]));
    }
    const std::string requests = dir.File("requests.txt");
    const std::string answered = dir.File("answered.txt");
    MediaInfoSetQueryProgram(EchoingPath(dir, requests, answered, "0.3").c_str());

    {
        MediaInfoAhead ahead(files[0]);
        EXPECT_EQ(Field(files[0]), files[0]);
        EXPECT_DOUBLE_EQ(MediaInfoGetAudioBitRate(files[0].c_str()), 0.0);  // the path is no number
    }
    EXPECT_EQ(Lines(requests).size(), 1u) << "one request served every field";

    { MediaInfoAhead dropped(files[1]); }
    EXPECT_EQ(Field(files[2]), files[2]);
    ASSERT_TRUE(WaitForLines(answered, 3)) << "b's answer was never written";  // a, c and b
    EXPECT_EQ(Field(files[3]), files[3]);
    const std::vector<std::string> lines = Lines(requests);
    ASSERT_EQ(lines.size(), 4u);
    const auto pidOf = [](const std::string& line) { return line.substr(line.rfind(' ') + 1); };
    // b's and c's programs run at once, so their requests may be logged in
    // either order.
    const auto servedBy = [&](const char* name) {
        for (const std::string& line : lines)
            if (line.rfind(dir.File(name) + ' ', 0) == 0)
                return pidOf(line);
        ADD_FAILURE() << name << " was never asked";
        return std::string();
    };
    EXPECT_EQ(servedBy("d.mkv"), servedBy("b.mkv")) << "b's program serves again once it has finished";
    EXPECT_NE(servedBy("c.mkv"), servedBy("b.mkv"));

    MediaInfoSetTimeout(500);
    { MediaInfoAhead dropped(files[4]); }
    const auto asked = std::chrono::steady_clock::now();  // e's limit began before this
    // The next query finds e's program out of time once its request has come
    // and its limit has passed; f itself gets the usual limit, so a loaded
    // machine cannot make its own answer late.
    ASSERT_TRUE(WaitForLines(requests, 5)) << "e's request never came";
    std::this_thread::sleep_until(asked + std::chrono::milliseconds(600));
    MediaInfoSetTimeout(10000);
    EXPECT_EQ(Field(files[5]), files[5]);
    const std::vector<std::string> after = Lines(requests);
    ASSERT_GE(after.size(), 5u);
    const pid_t hung = pid_t(std::stol(pidOf(after[4])));
    errno = 0;
    EXPECT_EQ(kill(hung, 0), -1) << "the program out of time was killed";
    EXPECT_EQ(errno, ESRCH);
}

// The query program ends by itself once a request has run past its time
// limit, although its caller is still there and its input stays open: here
// MediaInfo loops in a damaged file.
TEST(MediaInfo, QueryProgramEndsAtItsTimeLimit)
{
    const char* src = std::getenv("BV_TEST_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    ASSERT_TRUE(MediaInfoAvailable());
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bv_mediainfo_query").string();
    const std::string loop = std::string(src) + "/tests/engine/data/mediainfo-loop.flv";
    TempDir dir;
    // The request's input stays open (a process substitution, which the shell
    // does not wait for) while MediaInfo loops.
    const std::string script =
        StandIn(dir, "loops", "'" + program + "' libmediainfo.so.0 500 > /dev/null < <(printf '%s\\0%s\\0%s\\0\\0' '" +
                                  loop + "' 0 Duration/String3; exec sleep 20)");
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(script.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 68);
    EXPECT_LT(seconds, 10.0);
}
