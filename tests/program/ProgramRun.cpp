// Starting the run command with a user's environment of its own.
#include "ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Runs one shell script as child processes in a prepared environment and collects their exit
// codes. The constructor fixes the folders and environment once, so repeated starts share the same
// data folder and log. Start adds a pid and a code at the same index of two parallel vectors;
// WaitExit stores the code when it reaps the child, and the destructor kills and reaps those still
// without one.
extern char** environ;

namespace progtest {

namespace {

std::string BuildFolder()
{
    // The program lies in <build>/bin beside the test's own folder tree.
    return std::filesystem::path(BV_PROGRAM_FILE).parent_path().parent_path().string();
}

}  // namespace

ProgramRun::ProgramRun(const std::string& root, const std::string& display)
{
    m_runSh = std::string(BV_SOURCE_DIR) + "/tools/run.sh";
    m_log = root + "/program.log";
    for (const char* sub : {"home", "data", "config", "cache", "runtime"})
        std::filesystem::create_directories(root + "/" + sub);
    ::chmod((root + "/runtime").c_str(), 0700);
    m_data = root + "/data/Brevindo";
    // The test's own environment, less what would make the program differ from a
    // user's: the test harness forces the headless window back end.
    const std::vector<std::string> own = {
        "DISPLAY=" + display,
        "HOME=" + root + "/home",
        "XDG_DATA_HOME=" + root + "/data",
        "XDG_CONFIG_HOME=" + root + "/config",
        "XDG_CACHE_HOME=" + root + "/cache",
        "XDG_RUNTIME_DIR=" + root + "/runtime",
        "BV_BUILD_DIR=" + BuildFolder(),
        "BV_SKIP_DEPS=1",
        "BV_SKIP_BUILD=1",
        // No session bus in the test: GTK's accessibility bridge and GSettings would
        // only wait for one.
        "NO_AT_BRIDGE=1",
        "GSETTINGS_BACKEND=memory",
    };
    // Keeps the "=", so "HOME=/a" gives "HOME=" and cannot match a longer name. An entry without
    // "=" gives an empty string (npos + 1 wraps to 0), which matches nothing in own.
    auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool dropped = entry.rfind("BV_BACKEND=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0;
        // An inherited variable gives way to its replacement, as a name listed twice would leave
        // it to the reader which value counts.
        for (const auto& o : own) dropped = dropped || name(entry) == name(o);
        if (!dropped) m_env.push_back(entry);
    }
    m_env.insert(m_env.end(), own.begin(), own.end());
}

ProgramRun::~ProgramRun()
{
    for (size_t i = 0; i < m_pids.size(); ++i) {
        // A stored code means the child was reaped, and its pid may by now belong to another
        // process.
        if (m_codes[i] != -1) continue;
        ::kill(m_pids[i], SIGKILL);
        ::waitpid(m_pids[i], nullptr, 0);
    }
}

int ProgramRun::Start()
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // O_APPEND keeps the output of earlier starts and lets overlapping ones share the log.
    posix_spawn_file_actions_addopen(&fa, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> argv{const_cast<char*>("/bin/bash"), m_runSh.data(), nullptr};
    std::vector<char*> envp;
    // These pointers refer into m_env's strings, which must stay unchanged until the spawn
    // returns.
    for (auto& e : m_env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    m_pids.push_back(pid);
    m_codes.push_back(-1);
    return static_cast<int>(m_pids.size()) - 1;
}

int ProgramRun::WaitExit(int start, int timeoutMs)
{
    if (start < 0 || start >= static_cast<int>(m_pids.size())) return -1;
    // A reaped child cannot be waited for again, so later calls rely on the stored code.
    if (m_codes[start] != -1) return m_codes[start];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child runs; checking before the deadline makes a timeout of
        // 0 a single poll.
        if (::waitpid(m_pids[start], &status, WNOHANG) == m_pids[start]) {
            // For example, exit(3) gives 3 and SIGKILL (9) gives 137.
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

}  // namespace progtest
