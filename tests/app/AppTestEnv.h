#pragma once
// Environment for the job-layer tests: a private HOME, XDG data and config folder per
// test, restored afterwards, so settings and temporary files never touch the user's.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "MediaFixture.h"

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
        else unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// A temporary home with XDG_DATA_HOME and XDG_CONFIG_HOME inside it.
class AppHome {
public:
    AppHome()
        : m_home(), m_envHome("HOME", m_home.Path()), m_data("XDG_DATA_HOME", m_home.File("data")),
          m_config("XDG_CONFIG_HOME", m_home.File("config"))
    {
    }
    const bvtest::TempDir& Dir() const { return m_home; }
    std::string Path() const { return m_home.Path(); }
    std::string File(const std::string& name) const { return m_home.File(name); }
    // <data>/Brevindo/
    std::string AppData() const { return m_home.File("data") + "/Brevindo/"; }

private:
    bvtest::TempDir m_home;
    ScopedEnv m_envHome, m_data, m_config;
};

// A file, folder or link (links are not followed) at the path.
inline bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Entries of a folder, hidden ones left out; 0 for a folder that does not exist.
inline size_t FilesIn(const std::string& folder)
{
    size_t n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}
