// The real program's test fixture: see ProgramFixture.h.
#include "ProgramFixture.h"

#include "XCover.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace bvtest;

namespace bvprog {

// StartAndWaitMain finds the main window by this title.
const std::string kTitle = "Orvelle";
const std::string kOutputFolder = "Orvelle音频人声分离软件";

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {

// UTF-8 and UTF-16LE for the settings file; texts outside the BMP do not occur in it.
std::string ToUtf16Le(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned v = c;
        // The lead byte tells how many continuation bytes follow: two from 0xE0, one from 0xC0,
        // else none. For "音" (E9 9F B3) v goes 0x9, 0x25F, 0x97F3, and the bytes F3 97 are put
        // out, low byte first.
        int extra = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) v = c & (extra == 2 ? 0x0F : 0x1F);
        // The bound on i + k keeps a sequence cut off at the end of the text from being read past
        // it.
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) v = (v << 6) | (utf8[i + k] & 0x3F);
        i += 1 + extra;
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    }
    return out;
}

// Takes the bytes without a byte order mark; ReadSettingsFile removes it first. An odd last byte
// is dropped.
std::string FromUtf16Le(const std::string& bytes)
{
    std::string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (v < 0x80) {
            out += static_cast<char>(v);
        } else if (v < 0x800) {
            out += static_cast<char>(0xC0 | v >> 6);
            out += static_cast<char>(0x80 | (v & 0x3F));
        } else {
            // Three bytes take 4, 6 and 6 bits: 0x97F3 becomes E9 9F B3, the reverse of ToUtf16Le.
            out += static_cast<char>(0xE0 | v >> 12);
            out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (v & 0x3F));
        }
    }
    return out;
}

}  // namespace

bool WriteSettingsFile(const std::string& path, const Settings& settings)
{
    std::string text;
    for (const auto& [section, values] : settings) {
        text += "[" + section + "]\r\n";
        for (const auto& [key, value] : values) text += key + "=" + value + "\r\n";
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps the UTF-16 bytes and the \r\n as they are; truncating leaves nothing of an
    // earlier file behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "\xFF\xFE" << ToUtf16Le(text);
    return static_cast<bool>(out);
}

// A file that cannot be opened gives empty settings, so a test sees the failure as a missing
// value. Entries ahead of the first section go under an empty section name, and of a key given
// twice the later value stays.
Settings ReadSettingsFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Left in, the mark would stand before the first "[" and that line would not be taken for a
    // section.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') bytes.erase(0, 2);
    const std::string text = FromUtf16Le(bytes);
    Settings settings;
    std::string section;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its line break; start then goes past the end and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (const size_t eq = line.find('='); eq != std::string::npos) {
            // Only the first "=" separates, so a value may hold further ones.
            settings[section][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return settings;
}

// Counts the light pixels, which stand for text in a field. All three channels must be above 0xA0:
// 0xC0C0C0 counts, the pure magenta 0xFF00FF does not, as its green is 0.
int BrightPixels(const XPixels& px, const XRect& r)
{
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const uint32_t v = px.At(x, y);
            if (((v >> 16) & 0xFF) > 0xA0 && ((v >> 8) & 0xFF) > 0xA0 && (v & 0xFF) > 0xA0) ++n;
        }
    return n;
}

// The order matters: the display must be up before the client connects to it, and the program's
// run is given that display's name. Nothing starts the program yet; a test does that through
// StartAndWaitMain, after the session's environment has been set here.
void RealProgram::SetUp()
{
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    QuietFfmpegLog();
    ASSERT_TRUE(m_x.Start(ScreenWidth(), ScreenHeight())) << "Xvfb did not come up";
    ASSERT_TRUE(m_client.Open(m_x.Display()));
    // The program lies in <build>/bin; BV_TEST_PROGRAM_BUILD names another build to try
    // these tests on (an older one, to see a test fail on what it was written against).
    const char* other = std::getenv("BV_TEST_PROGRAM_BUILD");
    // An empty variable counts as not set. Otherwise two steps up from the program's file,
    // <build>/bin/<program>, give <build>.
    const std::string build = other && *other
                                  ? std::string(other)
                                  : std::filesystem::path(BV_PROGRAM_FILE).parent_path().parent_path().string();
    m_run = std::make_unique<ProgramRun>(m_root.Path(), m_x.Display(), build, BV_SOURCE_DIR);
    for (const std::string& entry : SessionEnvironment()) m_run->SetEnv(entry);
}

// Runs after a skipped or failed SetUp too, when m_run may still be null. The X errors are checked
// first, so that they also cause the program's output to be printed, and the output is read before
// the run is destroyed.
void RealProgram::TearDown()
{
    EXPECT_EQ(XClient::OtherErrors(), 0) << "X errors of the test's own requests (see above)";
    if (HasFailure() && m_run) std::printf("--- the program's output ---\n%s\n", m_run->Log().c_str());
    m_run.reset();
}

// Gives an empty string on success and the reason otherwise, so callers compare with "" and a
// failed assertion prints what xdotool said. The arguments pass through a shell, so anything
// special to it must come quoted.
std::string RealProgram::Xdotool(const std::string& args)
{
    FILE* out = ::popen(("DISPLAY=" + m_x.Display() + " /usr/bin/xdotool " + args + " 2>&1").c_str(), "r");
    if (!out) return "xdotool could not be started";
    std::string said;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, out)) said.append(buf, n);
    // The output has been read to its end by now, so xdotool cannot be stuck on a full pipe. The
    // status is the raw one of pclose: an exit code of 1 shows as 256.
    const int status = ::pclose(out);
    if (status == 0) return {};
    return "xdotool " + args + " failed (status " + std::to_string(status) + "): " + said;
}

// Saves what the screen shows at the window, as an aid for looking into a failure. A capture that
// fails is passed over and does not fail the test.
void RealProgram::Shot(unsigned long window, const std::string& name)
{
    const char* dir = std::getenv("BV_UI_PNG_DIR");
    const std::string folder = dir && *dir ? dir : "png";
    std::filesystem::create_directories(folder);
    XPixels px;
    if (m_client.CaptureScreen(window, px)) px.SavePng(folder + "/" + name + ".png");
}

// x and y count from the window's corner; its place on the screen is asked for each time. As in
// the other void helpers here, a failed ASSERT only leaves this method, so a caller that must not
// go on has to check HasFatalFailure.
void RealProgram::MoveTo(unsigned long window, int x, int y)
{
    XRect r;
    ASSERT_TRUE(m_client.Geometry(window, r));
    ASSERT_EQ(Xdotool("mousemove --sync " + std::to_string(r.x + x) + " " + std::to_string(r.y + y)), "");
}

void RealProgram::Click(unsigned long window, int x, int y, const std::string& modifier)
{
    XRect r;
    ASSERT_TRUE(m_client.Geometry(window, r));
    // Moving and clicking go into one xdotool call, in which a modifier is pressed only once the
    // pointer is there and released right after the click.
    const std::string move = "mousemove --sync " + std::to_string(r.x + x) + " " + std::to_string(r.y + y);
    if (modifier.empty()) ASSERT_EQ(Xdotool(move + " click 1"), "");
    else ASSERT_EQ(Xdotool(move + " keydown " + modifier + " click 1 keyup " + modifier), "");
}

// The text stands in single quotes for the shell, so it must not contain one itself.
void RealProgram::Type(const std::string& text) { ASSERT_EQ(Xdotool("type --delay 30 '" + text + "'"), ""); }

// Several keys are separated by spaces and pressed one after the other, as in "End Return".
void RealProgram::Keys(const std::string& keys) { ASSERT_EQ(Xdotool("key --delay 30 " + keys), ""); }

// Returns once every area differs from before by more than share, or silently when the time is up;
// the caller has to measure again to tell which. Pictures taken while another window is up are not
// counted, as a popup could pass for the change.
void RealProgram::WaitChanged(unsigned long window, const XPixels& before, const std::vector<XRect>& areas,
                              double share, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    XPixels now;
    while (Clock::now() < deadline) {
        if (Dialogs(window).empty() && m_client.Capture(window, now)) {
            bool all = true;
            for (const XRect& a : areas) all = all && now.Changed(before, a) > share;
            if (all) return;
        }
        Pause(100);
    }
}

// Painted means that the window is not all one colour and that two captures in a row are the same.
// So neither an empty window nor one still being drawn passes.
bool RealProgram::WaitPainted(unsigned long window, XPixels& px, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    XPixels last;
    while (Clock::now() < deadline) {
        Pause(100);
        if (!m_client.Capture(window, px) || px.rgb.empty()) continue;
        bool uniform = true;
        for (uint32_t v : px.rgb) uniform = uniform && v == px.rgb[0];
        if (!uniform && px.Changed(last, {0, 0, px.width, px.height}) == 0.0) return true;
        last = px;
    }
    return false;
}

bool RealProgram::WaitSteady(unsigned long window, const XRect& area, XPixels& px, int timeoutMs)
{
    return WaitSteadyAs(window, area, px, timeoutMs, false);
}

bool RealProgram::WaitSteadyOwn(unsigned long window, const XRect& area, XPixels& px, int timeoutMs)
{
    return WaitSteadyAs(window, area, px, timeoutMs, true);
}

// Compares successive captures in the area only, so changes elsewhere do not hold it up. It takes
// two captures with 150 ms before each, so at least 300 ms, and unlike WaitPainted it accepts an
// area of a single colour.
bool RealProgram::WaitSteadyAs(unsigned long window, const XRect& area, XPixels& px, int timeoutMs, bool own)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    XPixels last;
    while (Clock::now() < deadline) {
        Pause(150);
        if (!(own ? m_client.CaptureOwn(window, px) : m_client.Capture(window, px)) || px.rgb.empty()) continue;
        if (!last.rgb.empty() && px.Changed(last, area) == 0.0) return true;
        last = px;
    }
    return false;
}

// Each top-level window besides main counts, whatever its title, so drop-down lists and popups are
// found as well as dialogs. Windows only 1 px wide or high are left out.
std::vector<unsigned long> RealProgram::Dialogs(unsigned long main) const
{
    std::vector<unsigned long> found;
    XRect r;
    for (unsigned long w : m_client.TopLevels(""))
        if (w != main && m_client.Geometry(w, r) && r.width > 1 && r.height > 1) found.push_back(w);
    return found;
}

// The title must match exactly; 0 means that the time ran out.
unsigned long RealProgram::WaitDialog(unsigned long main, const std::string& title, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        for (unsigned long w : Dialogs(main))
            if (m_client.Title(w) == title) return w;
        Pause(50);
    }
    return 0;
}

bool RealProgram::WaitNoDialog(unsigned long main, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The time without a dialog starts anew whenever one is seen, and 500 ms of it are needed. A
    // dialog gone at 2.0 s gives true at about 2.5 s, unless another follows in between; a timeout
    // below 500 ms cannot succeed.
    auto quietSince = Clock::now();
    while (Clock::now() < deadline) {
        if (!Dialogs(main).empty()) quietSince = Clock::now();
        else if (Clock::now() - quietSince >= std::chrono::milliseconds(500)) return true;
        Pause(50);
    }
    return false;
}

void RealProgram::Answer(unsigned long dialog, const std::string& key)
{
    // The key goes to the window with the focus, so the dialog is given it first and --sync waits
    // until it has it.
    ASSERT_EQ(Xdotool("windowfocus --sync " + std::to_string(dialog) + " key " + key), "");
}

// Looks before it checks the time, so even a timeout of 0 gets one look.
bool RealProgram::Gone(unsigned long window, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        bool present = false;
        for (unsigned long w : m_client.TopLevels("")) present = present || w == window;
        if (!present) return true;
        if (Clock::now() >= deadline) return false;
        Pause(50);
    }
}

bool RealProgram::NoneTitled(const std::string& prefix, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_client.TopLevels(prefix).empty()) {
        if (Clock::now() >= deadline) return false;
        Pause(50);
    }
    return true;
}

// Returns the window that has the focus at the end, not whether it is the wanted one, so the
// caller must compare and can name the one that has it instead.
unsigned long RealProgram::WaitFocus(unsigned long window, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const unsigned long focused = m_client.FocusedTopLevel();
        if (focused == window || Clock::now() >= deadline) return focused;
        Pause(50);
    }
}

unsigned long RealProgram::StartAndWaitMain(int* start)
{
    const int index = m_run->Start();
    // Stored before the waiting, so the caller knows the run's index even when 0 is returned.
    if (start) *start = index;
    const unsigned long main = m_client.WaitTopLevel(kTitle, 120000);
    if (!main) return 0;
    XPixels px;
    return WaitPainted(main, px) ? main : 0;
}

void RealProgram::DropAndWaitListed(unsigned long main, const std::vector<std::string>& paths)
{
    XRect frame;
    ASSERT_TRUE(m_client.Geometry(main, frame));
    // The welcome field lies centred in the work area, the start button at the right of
    // the mode row; the window may have been fitted to a small screen.
    const int workTop = Scaled(7 + 40 + 80), workBottom = frame.height - Scaled(7 + 40);
    // At 100 % and a height of 800 px the work area runs from 127 to 753, and the field's top is
    // (127 + 753 - 411) / 2 = 234.
    const XRect field{(frame.width - Scaled(614)) / 2, (workTop + workBottom - Scaled(411)) / 2, Scaled(614), Scaled(411)};
    const XRect start{frame.width - Scaled(7 + 30 + 90), Scaled(kRowY - 17), Scaled(90), Scaled(34)};
    XPixels before;
    // Both areas are later compared with this picture, so it must be taken before the drop.
    ASSERT_TRUE(m_client.Capture(main, before));
    std::string why;
    ASSERT_TRUE(m_client.DropFiles(paths, frame.x + field.x + field.width / 2, frame.y + field.y + field.height / 2,
                                   60000, &why))
        << why;
    // On a loaded machine the import popup may show only after a while, so the list is
    // waited for first.
    WaitChanged(main, before, {field, start}, 0.3, 60000);
    ASSERT_TRUE(WaitNoDialog(main, 60000)) << "a dialog stays up after the drop";
    XPixels listed;
    ASSERT_TRUE(WaitPainted(main, listed));
    // WaitChanged does not say whether it ran out of time, so the result is measured here on a
    // fresh picture.
    ASSERT_GT(listed.Changed(before, field), 0.3) << "the dropped files were not listed";
    ASSERT_GT(listed.Changed(before, start), 0.3) << "the start button was not enabled";
}

// Returns the path even when writing fails; the test is then marked as failed but goes on.
std::string RealProgram::WriteSong(const std::string& name, bool video)
{
    const std::string path = m_media.File(name);
    WriteOptions o;
    o.withVideo = video;
    o.video.width = 160;
    o.video.height = 120;
    std::string err;
    EXPECT_TRUE(WriteMedia(path, Mix().Add(Voice().LevelDb(-8).For(2)), o, &err)) << err;
    return path;
}

// The settings are written before the start, so that the program finds them when it comes up.
// Returns 0 on failure, and start is set once the program has been started.
unsigned long RealProgram::StartWithListed(const Settings& settings, const std::vector<std::string>& files, int& start)
{
    EXPECT_TRUE(WriteSettingsFile(SettingsPath(), settings));
    const unsigned long main = StartAndWaitMain(&start);
    EXPECT_NE(main, 0u) << "the main window did not show";
    if (!main) return 0;
    DropAndWaitListed(main, files);
    // The ASSERTs in DropAndWaitListed cannot stop this method, so their outcome is asked for
    // here.
    return HasFatalFailure() ? 0 : main;
}

void RealProgram::PickFromList(unsigned long main, int x, int y, const std::string& keys)
{
    Click(main, x, y);
    // The drop-down is a window of its own.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Dialogs(main).empty() && Clock::now() < deadline) Pause(50);
    ASSERT_FALSE(Dialogs(main).empty()) << "the list did not drop down";
    Keys(keys + " Return");
    ASSERT_TRUE(WaitNoDialog(main, 60000)) << "the list stays down";
    // Parks the pointer away from the option rows, so that it does not affect the pictures taken
    // next.
    MoveTo(main, kWindowWidth / 2, 20);
}

// Replaces an edit's text and returns the window's picture once the area is steady. Five
// BackSpaces from the end clear at most five characters, enough for a size such as 5000; an empty
// typed leaves the edit cleared.
XPixels RealProgram::TypeInto(unsigned long main, int x, int y, const std::string& typed, const XRect& area)
{
    Click(main, x, y);
    Keys("End BackSpace BackSpace BackSpace BackSpace BackSpace");
    if (!typed.empty()) Type(typed);
    // Clicking elsewhere ends the entry, so the picture shows what the program made of the text.
    Click(main, kNeutralX, kNeutralY);
    MoveTo(main, kWindowWidth / 2, 20);
    XPixels px;
    EXPECT_TRUE(WaitSteady(main, area, px));
    return px;
}

void RealProgram::CloseAndAnswer(unsigned long main, int start)
{
    ASSERT_TRUE(m_client.RequestClose(main));
    const unsigned long ask = WaitDialog(main, "提示", 60000);
    ASSERT_NE(ask, 0u) << "closing did not ask first";
    Answer(ask, "Return");
    // Waiting for the exit lets a test read the settings file afterwards without the program still
    // writing to it.
    ASSERT_EQ(m_run->WaitExit(start, 60000), 0);
}

// Has the window's place covered and uncovered, then waits for a steady picture without the
// cover's colour. One pixel of 0xFF00FF in the area counts as still covered, so the area must not
// show that colour itself.
bool RealProgram::WaitShownAgain(unsigned long window, const XRect& area, XPixels& px)
{
    XRect r;
    if (!m_client.Geometry(window, r) || !CoverAndUncover(m_client.display(), r)) return false;
    // The cover's colour stays on the screen until the window shows its picture again.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        // The short limit of 5 s returns to the outer loop when the area keeps changing, so the
        // whole wait ends after about 65 s at most.
        if (!WaitSteady(window, area, px, 5000)) continue;
        bool covered = false;
        for (int y = area.y; y < area.y + area.height && !covered; ++y)
            for (int x = area.x; x < area.x + area.width && !covered; ++x) covered = px.At(x, y) == 0xFF00FF;
        if (!covered) return true;
    }
    return false;
}

}  // namespace bvprog
