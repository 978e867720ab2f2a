// The real program's test fixture: see ProgramFixture.h.
#include "ProgramFixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace bvtest;

namespace bvprog {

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
        int extra = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) v = c & (extra == 2 ? 0x0F : 0x1F);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) v = (v << 6) | (utf8[i + k] & 0x3F);
        i += 1 + extra;
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    }
    return out;
}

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
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "\xFF\xFE" << ToUtf16Le(text);
    return static_cast<bool>(out);
}

Settings ReadSettingsFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') bytes.erase(0, 2);
    const std::string text = FromUtf16Le(bytes);
    Settings settings;
    std::string section;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (const size_t eq = line.find('='); eq != std::string::npos) {
            settings[section][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return settings;
}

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
    const std::string build = other && *other
                                  ? std::string(other)
                                  : std::filesystem::path(BV_PROGRAM_FILE).parent_path().parent_path().string();
    m_run = std::make_unique<ProgramRun>(m_root.Path(), m_x.Display(), build, BV_SOURCE_DIR);
}

void RealProgram::TearDown()
{
    EXPECT_EQ(XClient::OtherErrors(), 0) << "X errors of the test's own requests (see above)";
    if (HasFailure() && m_run) std::printf("--- the program's output ---\n%s\n", m_run->Log().c_str());
    m_run.reset();
}

std::string RealProgram::Xdotool(const std::string& args)
{
    FILE* out = ::popen(("DISPLAY=" + m_x.Display() + " /usr/bin/xdotool " + args + " 2>&1").c_str(), "r");
    if (!out) return "xdotool could not be started";
    std::string said;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, out)) said.append(buf, n);
    const int status = ::pclose(out);
    if (status == 0) return {};
    return "xdotool " + args + " failed (status " + std::to_string(status) + "): " + said;
}

void RealProgram::Shot(unsigned long window, const std::string& name)
{
    const char* dir = std::getenv("BV_UI_PNG_DIR");
    const std::string folder = dir && *dir ? dir : "png";
    std::filesystem::create_directories(folder);
    XPixels px;
    if (m_client.CaptureScreen(window, px)) px.SavePng(folder + "/" + name + ".png");
}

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
    const std::string move = "mousemove --sync " + std::to_string(r.x + x) + " " + std::to_string(r.y + y);
    if (modifier.empty()) ASSERT_EQ(Xdotool(move + " click 1"), "");
    else ASSERT_EQ(Xdotool(move + " keydown " + modifier + " click 1 keyup " + modifier), "");
}

void RealProgram::Type(const std::string& text) { ASSERT_EQ(Xdotool("type --delay 30 '" + text + "'"), ""); }

void RealProgram::Keys(const std::string& keys) { ASSERT_EQ(Xdotool("key --delay 30 " + keys), ""); }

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
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    XPixels last;
    while (Clock::now() < deadline) {
        Pause(150);
        if (!m_client.Capture(window, px) || px.rgb.empty()) continue;
        if (!last.rgb.empty() && px.Changed(last, area) == 0.0) return true;
        last = px;
    }
    return false;
}

std::vector<unsigned long> RealProgram::Dialogs(unsigned long main) const
{
    std::vector<unsigned long> found;
    XRect r;
    for (unsigned long w : m_client.TopLevels(""))
        if (w != main && m_client.Geometry(w, r) && r.width > 1 && r.height > 1) found.push_back(w);
    return found;
}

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
    ASSERT_EQ(Xdotool("windowfocus --sync " + std::to_string(dialog) + " key " + key), "");
}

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
    XPixels before;
    ASSERT_TRUE(m_client.Capture(main, before));
    std::string why;
    ASSERT_TRUE(m_client.DropFiles(paths, frame.x + kDropField.x + kDropField.width / 2,
                                   frame.y + kDropField.y + kDropField.height / 2, 60000, &why))
        << why;
    WaitChanged(main, before, {kDropField, kStartButton}, 0.3, 60000);
    ASSERT_TRUE(WaitNoDialog(main, 60000)) << "a dialog stays up after the drop";
    XPixels listed;
    ASSERT_TRUE(WaitPainted(main, listed));
    ASSERT_GT(listed.Changed(before, kStartButton), 0.3) << "the dropped files were not listed";
}

}  // namespace bvprog
