#pragma once
// A fresh folder under the system's temporary folder for one test, removed with
// everything in it (links are removed, never followed) when the test ends.
#include <filesystem>
#include <string>

#include <cstdlib>
#include <unistd.h>

class TestTempDir {
public:
    TestTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bv-f1-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        m_path = made ? made : "";
    }
    ~TestTempDir()
    {
        std::error_code ec;
        // Give back the rights that a test took away, so the tree can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink()) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                                std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(m_path, ec);
    }
    TestTempDir(const TestTempDir&) = delete;
    TestTempDir& operator=(const TestTempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::wstring wpath() const { return std::filesystem::path(m_path).wstring(); }
    // A path inside the folder.
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    std::wstring wfile(const std::wstring& name) const { return wpath() + L"/" + name; }

private:
    std::string m_path;
};
