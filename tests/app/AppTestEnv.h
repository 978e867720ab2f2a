#pragma once
// Environment for the job-layer tests: a private HOME, XDG data and config folder per
// test, restored afterwards, so settings and temporary files never touch the user's.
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
