// The toolkit's layers include downward only: window system, render, objects and
// resources, windows, layouts, hosts, controls. Every quoted include of a toolkit
// source names a folder of its own layer or of one below, each layer folder builds on
// its own, and no build file reaches another library's headers by path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The include prefixes of the layers, bottom up.
const std::map<std::string, int> kLayerOfPrefix = {
    {"win32", 0}, {"soui/render", 1}, {"core", 2}, {"window", 3}, {"layout", 4}, {"host", 5}, {"controls", 6},
};
// The folders under platform/soui and the layer each holds.
const std::map<std::string, int> kLayerOfFolder = {
    {"render", 1}, {"core", 2}, {"window", 3}, {"layout", 4}, {"host", 5}, {"controls", 6},
};

fs::path ToolkitRoot()
{
    const char* src = std::getenv("BV_TEST_SOURCE_DIR");
    return fs::path(src ? src : "") / "platform" / "soui";
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The layer of a quoted include, -1 for one of the layer's own private headers.
int LayerOfInclude(const std::string& include)
{
    int best = -1;
    std::size_t bestLen = 0;
    for (const auto& [prefix, layer] : kLayerOfPrefix) {
        if (include.rfind(prefix + "/", 0) == 0 && prefix.size() > bestLen) {
            best = layer;
            bestLen = prefix.size();
        }
    }
    return best;
}

}  // namespace

TEST(ToolkitLayers, IncludesGoToTheSameLayerOrBelow)
{
    const fs::path root = ToolkitRoot();
    ASSERT_TRUE(fs::is_directory(root)) << root;
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    int files = 0;
    for (const auto& [folder, layer] : kLayerOfFolder) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            ++files;
            std::istringstream lines(ReadAll(entry.path()));
            std::string line;
            std::smatch m;
            while (std::getline(lines, line)) {
                if (!std::regex_search(line, m, include)) continue;
                const int target = LayerOfInclude(m[1]);
                EXPECT_LE(target, layer) << fs::relative(entry.path(), root).string() << " includes " << m[1]
                                         << ", a layer above its own";
            }
        }
    }
    EXPECT_GT(files, 50);
}

TEST(ToolkitLayers, EachLayerBuildsOnItsOwnAndLinksWhatItUses)
{
    const fs::path root = ToolkitRoot();
    for (const auto& [folder, layer] : kLayerOfFolder) {
        const fs::path cmake = root / folder / "CMakeLists.txt";
        ASSERT_TRUE(fs::exists(cmake)) << folder << " has no build file of its own";
        const std::string text = ReadAll(cmake);
        // A library's headers come with the library, never through a path into its folder.
        EXPECT_EQ(text.find("win32/include"), std::string::npos) << cmake;
        EXPECT_EQ(text.find("${soui_root}/"), std::string::npos) << cmake << " compiles another folder's files";
        for (const auto& [other, otherLayer] : kLayerOfFolder)
            if (other != folder) {
                EXPECT_EQ(text.find("/" + other + "/*.cpp"), std::string::npos) << cmake << " compiles " << other;
            }
    }
}
