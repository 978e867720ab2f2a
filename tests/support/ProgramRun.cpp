// Starting the run command with a user's environment of its own.
#include "ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace bvtest {

ProgramRun::ProgramRun(const std::string& root, const std::string& display, const std::string& build,
                       const std::string& source)
{
    m_runSh = source + "/tools/run.sh";
    m_program = build + "/bin/brevindo";
    m_log = root + "/program.log";
    for (const char* sub : {"home", "data", "config", "cache", "runtime"})
        std::filesystem::create_directories(root + "/" + sub);
    ::chmod((root + "/runtime").c_str(), 0700);
    m_data = root + "/data/Brevindo";
    // This process's environment, less what would make the program differ from a
    // user's: the test harness forces the headless window back end.
    const std::vector<std::string> own = {
        "DISPLAY=" + display,
        "HOME=" + root + "/home",
        "XDG_DATA_HOME=" + root + "/data",
        "XDG_CONFIG_HOME=" + root + "/config",
        "XDG_CACHE_HOME=" + root + "/cache",
        "XDG_RUNTIME_DIR=" + root + "/runtime",
        "BV_BUILD_DIR=" + build,
        "BV_SKIP_DEPS=1",
        "BV_SKIP_BUILD=1",
        // No session bus here (the runtime folder is fresh): GTK's accessibility bridge
        // would only wait for one. GSettings is left to the program, which meets such
        // sessions on users' machines too.
        "NO_AT_BRIDGE=1",
    };
    auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool dropped = entry.rfind("BV_BACKEND=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                       entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 || entry.rfind("GSETTINGS_BACKEND=", 0) == 0;
        for (const auto& o : own) dropped = dropped || name(entry) == name(o);
        if (!dropped) m_env.push_back(entry);
    }
    m_env.insert(m_env.end(), own.begin(), own.end());
}

ProgramRun::~ProgramRun()
{
    for (size_t i = 0; i < m_pids.size(); ++i) {
        if (m_codes[i] != -1) continue;
        ::kill(m_pids[i], SIGKILL);
        ::waitpid(m_pids[i], nullptr, 0);
    }
}

void ProgramRun::SetEnv(const std::string& entry)
{
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(m_env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    m_env.push_back(entry);
}

int ProgramRun::Start() { return Spawn({"/bin/bash", m_runSh}); }

int ProgramRun::StartProgram() { return Spawn({m_program}); }

int ProgramRun::StartExecutable(const std::string& path) { return Spawn({path}); }

int ProgramRun::Spawn(std::vector<std::string> args)
{
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : m_env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int log = ::open(m_log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec. The program goes with the
        // test or benchmark that started it, however that ends, and keeps none of its
        // descriptors (a lock held by a test runner would outlive the run).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0) ::_exit(127);
        ::close_range(3, ~0U, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(log);
    if (pid < 0) return -1;
    m_pids.push_back(pid);
    m_codes.push_back(-1);
    return static_cast<int>(m_pids.size()) - 1;
}

void ProgramRun::Kill(int start)
{
    if (start < 0 || start >= static_cast<int>(m_pids.size()) || m_codes[start] != -1) return;
    ::kill(m_pids[start], SIGKILL);
    int status = 0;
    ::waitpid(m_pids[start], &status, 0);
    m_codes[start] = 128 + SIGKILL;
}

pid_t ProgramRun::Pid(int start) const
{
    return start >= 0 && start < static_cast<int>(m_pids.size()) ? m_pids[start] : 0;
}

bool ProgramRun::Signal(int start, int signal)
{
    if (start < 0 || start >= static_cast<int>(m_pids.size()) || m_codes[start] != -1) return false;
    return ::kill(m_pids[start], signal) == 0;
}

int ProgramRun::WaitExit(int start, int timeoutMs)
{
    if (start < 0 || start >= static_cast<int>(m_pids.size())) return -1;
    if (m_codes[start] != -1) return m_codes[start];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        if (::waitpid(m_pids[start], &status, WNOHANG) == m_pids[start]) {
            m_codes[start] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_codes[start];
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ProgramRun::Log() const
{
    std::ifstream in(m_log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace bvtest
