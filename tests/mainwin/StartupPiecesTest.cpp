// What start-up sets up for the whole process: the GSettings back end chosen by whether
// a session bus can be reached, FFmpeg's log level, the fonts loaded ahead on a thread of
// their own, the lookup that ExtractResourceToFile serves from the embedded resources,
// and the product service object made by static initialisation.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <pango/pangocairo.h>

#include "FileOps.h"
#include "MediaFixture.h"
#include "ProcessSetup.h"
#include "SrvProduct.h"
#include "core/SResProvider.h"
#include "win32/Backend.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace bvtest;

namespace {

// Sets (or, with nullopt, removes) environment variables and puts the old values back.
class EnvGuard {
public:
    void Set(const char* name, std::optional<std::string> value)
    {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~EnvGuard()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A listening Unix socket at path, as a session bus has in the runtime folder.
int ListenAt(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

size_t EnvironmentSize()
{
    size_t n = 0;
    for (char** e = environ; *e; ++e) ++n;
    return n;
}

// The toolkit starts GTK with GDK_BACKEND=x11 and, unless the user chose otherwise,
// GDK_GL=disable. Set before the program's threads start, the toolkit's own setting of
// them later adds no variable, so no thread reading the environment then can meet an
// environment being moved.
TEST(StartupPieces, TheToolkitsEnvironmentIsInPlaceBeforeItStarts)
{
    const struct {
        std::optional<std::string> backend, gl;
        const char* wantGl;
    } kCases[] = {{std::nullopt, std::nullopt, "disable"}, {"wayland", "gles", "gles"}, {"x11", "disable", "disable"}};
    for (const auto& c : kCases) {
        EnvGuard env;
        env.Set("GDK_BACKEND", c.backend);
        env.Set("GDK_GL", c.gl);
        bv::win32::SetGtkEnvironment();
        EXPECT_STREQ(std::getenv("GDK_BACKEND"), "x11");
        EXPECT_STREQ(std::getenv("GDK_GL"), c.wantGl);
        const size_t before = EnvironmentSize();
        // What the toolkit does again when it starts GTK.
        bv::win32::SetGtkEnvironment();
        EXPECT_EQ(EnvironmentSize(), before) << "the toolkit's start added a variable";
        EXPECT_STREQ(std::getenv("GDK_GL"), c.wantGl);
    }
}

TEST(StartupPieces, SettingsStayInMemoryOnlyWhenNoSessionBusCanBeReached)
{
    TempDir withBus("bvbus"), withoutBus("bvnobus"), withFile("bvbusfile");
    const int bus = ListenAt(withBus.File("bus"));
    ASSERT_GE(bus, 0);
    std::ofstream(withFile.File("bus")) << "not a socket";
    const struct {
        const char* what;
        std::optional<std::string> backend, address, runtime;
        const char* want;  // GSETTINGS_BACKEND afterwards; null: unset
    } kCases[] = {
        {"no bus at all", std::nullopt, std::nullopt, withoutBus.Path(), "memory"},
        {"no runtime folder", std::nullopt, std::nullopt, std::nullopt, "memory"},
        {"a plain file named bus", std::nullopt, std::nullopt, withFile.Path(), "memory"},
        {"the bus's socket", std::nullopt, std::nullopt, withBus.Path(), nullptr},
        {"the bus's address", std::nullopt, std::string("unix:path=/nowhere"), withoutBus.Path(), nullptr},
        {"the user's own choice", std::string("keyfile"), std::nullopt, withoutBus.Path(), "keyfile"},
    };
    for (const auto& c : kCases) {
        EnvGuard env;
        env.Set("GSETTINGS_BACKEND", c.backend);
        env.Set("DBUS_SESSION_BUS_ADDRESS", c.address);
        env.Set("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(ChooseSettingsBackend(), c.want && !c.backend) << c.what;
        const char* now = std::getenv("GSETTINGS_BACKEND");
        if (c.want) EXPECT_STREQ(now, c.want) << c.what;
        else EXPECT_EQ(now, nullptr) << c.what;
    }
    ::close(bus);
}

TEST(StartupPieces, FfmpegSpeaksOfErrorsOnly)
{
    const int before = av_log_get_level();
    av_log_set_level(AV_LOG_INFO);
    QuietFfmpegLogs();
    EXPECT_EQ(av_log_get_level(), AV_LOG_ERROR);
    av_log_set_level(before);
}

// Whether this process has the CJK face's file mapped (FreeType maps the fonts it opens).
bool CjkFaceMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("NotoSansCJK") != std::string::npos) return true;
    return false;
}

// In a process of its own (death-test style), where nothing has drawn text yet: the call
// returns before the face is loaded, which then happens without anything else asking.
TEST(StartupPiecesDeathTest, TheCjkFaceIsLoadedAheadOnAThreadOfItsOwn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (CjkFaceMapped()) std::_Exit(2);
            WarmUpFonts();
            const bool atOnce = !CjkFaceMapped();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!CjkFaceMapped() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::_Exit(!CjkFaceMapped() ? 3 : atOnce ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

// The font map the warm-up filled becomes the UI thread's default once it is done, so the
// window's first texts find their fonts chosen and loaded; it is taken once.
TEST(StartupPiecesDeathTest, TheWarmedFontMapIsHandedToTheThreadThatLaysOutTheTexts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (WarmedFontsReady()) std::_Exit(2);  // nothing to take before a warm-up
            WarmUpFonts();
            PangoFontMap* own = pango_cairo_font_map_get_default();
            g_object_ref(own);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!WarmedFontsReady() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!WarmedFontsReady()) std::_Exit(3);
            if (!UseWarmedFonts()) std::_Exit(4);
            PangoFontMap* warmed = pango_cairo_font_map_get_default();
            if (warmed == own) std::_Exit(5);
            if (UseWarmedFonts() || WarmedFontsReady() || pango_cairo_font_map_get_default() != warmed)
                std::_Exit(6);  // taken once
            // The window's font at a size the warm-up laid out comes from the CJK face.
            PangoContext* context = pango_font_map_create_context(warmed);
            PangoFontDescription* desc = pango_font_description_from_string("Noto Sans CJK SC,sans-serif 15px");
            PangoFont* font = pango_font_map_load_font(warmed, context, desc);
            PangoFontDescription* got = font ? pango_font_describe(font) : nullptr;
            const bool cjk = got && std::string(pango_font_description_get_family(got)).find("CJK") != std::string::npos;
            std::_Exit(cjk ? 0 : 7);
        },
        ::testing::ExitedWithCode(0), "");
}

// A UI thread that asks while the warm-up is still at work (here at once, before the
// warm-up can have finished its first text) gets the map once the warm-up has finished
// the text at hand, rather than loading the same fonts again on a map of its own.
TEST(StartupPiecesDeathTest, AWarmUpStillAtWorkHandsOverWhatItHasWhenAskedFor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PangoFontMap* own = pango_cairo_font_map_get_default();
            WarmUpFonts();
            if (!UseWarmedFonts()) std::_Exit(3);
            PangoFontMap* warmed = pango_cairo_font_map_get_default();
            if (warmed == own) std::_Exit(4);
            if (UseWarmedFonts() || WarmedFontsReady()) std::_Exit(5);  // taken once
            PangoContext* context = pango_font_map_create_context(warmed);
            PangoFontDescription* desc = pango_font_description_from_string("Noto Sans CJK SC,sans-serif 14px");
            PangoFont* font = pango_font_map_load_font(warmed, context, desc);
            PangoFontDescription* got = font ? pango_font_describe(font) : nullptr;
            const bool cjk = got && std::string(pango_font_description_get_family(got)).find("CJK") != std::string::npos;
            std::_Exit(cjk ? 0 : 6);
        },
        ::testing::ExitedWithCode(0), "");
}

// A start closed at once: the process ends while the warm-up may still be laying out
// text. It waits for the warm-up to stop after the text at hand, then exits through the
// exit handlers (HarfBuzz frees its languages there, which a layout still under way would
// read: the address sanitizer's builds report that).
TEST(StartupPiecesDeathTest, TheProcessEndsOnlyAfterTheWarmUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WarmUpFonts();
            EndFontWarmUp();
            if (!WarmedFontsReady()) std::_Exit(3);  // still at work, or never handed over
            EndFontWarmUp();                         // nothing left to wait for
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The test's own resources beside the program's: numeric names, as a program's
// numbered resources are.
const unsigned char kSeven[] = {'s', 'e', 'v', 'e', 'n', 0, 1, 2, 0};
const unsigned char kNine[] = {'n', 'i', 'n', 'e', 0};
const SOUI::EmbeddedResource kRows[] = {
    {"BIN", "7", kSeven, sizeof kSeven - 1},
    {"DATA", "9", kNine, sizeof kNine - 1},
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StartupPieces, ExtractResourceToFileServesTheEmbeddedResources)
{
    SOUI::RegisterEmbeddedResources(kRows, std::size(kRows));
    TempDir dir("bvextract");
    const std::wstring seven = std::filesystem::path(dir.File("seven.bin")).wstring();
    SetResourceLookup(nullptr);
    EXPECT_FALSE(ExtractResourceToFile(7, L"BIN", seven)) << "nothing is installed yet";

    InstallResourceLookup();
    std::ofstream(dir.File("seven.bin")) << "an older, longer file that the resource replaces";
    EXPECT_TRUE(ExtractResourceToFile(7, L"BIN", seven));
    EXPECT_EQ(ReadAll(dir.File("seven.bin")), std::string("seven\0\1\2", 8));
    EXPECT_TRUE(ExtractResourceToFile(9, L"data", std::filesystem::path(dir.File("nine")).wstring()))
        << "types are compared without case, as the resource provider does";
    EXPECT_EQ(ReadAll(dir.File("nine")), "nine");

    const struct {
        int id;
        const wchar_t* type;
    } kMissing[] = {{8, L"BIN"}, {7, L"DATA"}, {-7, L"BIN"}, {7, L""}};
    for (const auto& m : kMissing) {
        const std::string path = dir.File("missing-" + std::to_string(m.id));
        EXPECT_FALSE(ExtractResourceToFile(m.id, m.type, std::filesystem::path(path).wstring())) << m.id;
        EXPECT_FALSE(std::filesystem::exists(path)) << "a file was made for a missing resource";
    }
    // The program's own resources are there too.
    EXPECT_NE(SOUI::FindEmbeddedResource(L"LAYOUT", L"XML_MAINWND"), nullptr);
    SetResourceLookup(nullptr);
}

TEST(StartupPieces, TheProductServiceObjectIsMadeBeforeTheEntryPoint)
{
    static_assert(std::has_virtual_destructor_v<CSrvProduct>);
    static_assert(sizeof(CSrvProduct) == sizeof(void*), "no data beside the virtual table");
    ASSERT_NE(g_srvProduct, nullptr);
    EXPECT_TRUE(typeid(*g_srvProduct) == typeid(CSrvProduct));
}

}  // namespace
