// The advertisement module lies beside the executable and the program needs it: started
// by the run command from a copy of the build whose module is missing, or is a library
// without the module's four entry points, the program says so in a message box ("提示")
// instead of showing its main window, and ends with exit code 0 once it is answered.
// The build's own folder, with the module the build puts there, starts normally (the
// other tests of this folder).
#include <filesystem>
#include <string>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

// A copy of the build's program folder (bin/, hard links where the file system allows)
// in which libadv.so is replaced by `module` (a file of bin/), or left out when empty.
std::string CopyBuild(const std::string& build, const std::string& into, const std::string& module)
{
    namespace fs = std::filesystem;
    const fs::path from = fs::path(build) / "bin", to = fs::path(into) / "bin";
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        // Test and benchmark programs are not the program's.
        if (name.find("_tests") != std::string::npos || name.rfind("bench", 0) == 0 || name == "libadv.so") continue;
        std::error_code ec;
        if (entry.is_directory()) {
            fs::copy(entry.path(), to / name, fs::copy_options::recursive, ec);
        } else {
            fs::create_hard_link(entry.path(), to / name, ec);
            if (ec) fs::copy_file(entry.path(), to / name, ec);
        }
        if (ec) return "cannot copy " + entry.path().string() + ": " + ec.message();
    }
    if (!module.empty()) {
        std::error_code ec;
        fs::copy_file(from / module, to / "libadv.so", ec);
        if (ec) return "cannot copy " + module + ": " + ec.message();
    }
    return {};
}

TEST_F(RealProgram, WithoutItsAdvertisementModuleItSaysSoAndEndsWithZero)
{
    const std::string build = std::filesystem::path(BV_PROGRAM_FILE).parent_path().parent_path().string();
    const struct {
        const char* what;
        const char* module;   // the file of bin/ that stands in for libadv.so; empty: none
        const char* message;  // what the program says
    } kCases[] = {
        {"no module", "", "error:can't load adv,please reinstall"},
        {"a module without its entry points", "libsoui-render-cairo.so", "error:can't get adv function,,please reinstall"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir root("bvadvroot");
        const std::string copied = CopyBuild(build, root.File("build"), c.module);
        ASSERT_EQ(copied, "");
        ProgramRun run(root.File("user"), m_x.Display(), root.File("build"), BV_SOURCE_DIR);
        const int start = run.Start();
        const unsigned long box = m_client.WaitTopLevel("提示", 120000);
        ASSERT_NE(box, 0u) << "no message\n" << run.Log();
        XPixels shown;
        EXPECT_TRUE(WaitPainted(box, shown));
        Shot(box, std::string("xvfb_adv_") + (*c.module ? "no_entry_points" : "missing"));
        EXPECT_TRUE(m_client.TopLevels(kTitle).empty()) << "the main window shows beside the message";
        EXPECT_EQ(run.WaitExit(start, 0), -1) << "the program ended before the message was answered";
        Answer(box, "Return");
        EXPECT_EQ(run.WaitExit(start, 60000), 0) << run.Log();
        EXPECT_NE(run.Log().find(c.message), std::string::npos) << run.Log();
        EXPECT_TRUE(NoneTitled(kTitle, 30000)) << "a window of the program stays after its end";
        EXPECT_TRUE(Gone(box, 30000));
    }
}

}  // namespace
