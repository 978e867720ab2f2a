// The program starter (see win32/Spawn.h).
#include "win32/Spawn.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child programs through posix_spawn and collects their exit codes. Spawn turns the options
// into file actions and attributes, which a SpawnSetup owns for the length of the call, and yields
// the child's pid. SpawnAndWait blocks on that pid, while SpawnDetached leaves it to a background
// thread; after a bare Spawn the caller has to reap the child, for instance with WaitForExit.
// Starting reports 0 or an errno value, waiting an exit code or -1.
extern char** environ;

namespace bv::process {

namespace {

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
public:
    SpawnSetup()
    {
        m_actionsOk = posix_spawn_file_actions_init(&m_actions) == 0;
        m_attrOk = posix_spawnattr_init(&m_attr) == 0;
    }
    ~SpawnSetup()
    {
        if (m_actionsOk) posix_spawn_file_actions_destroy(&m_actions);
        if (m_attrOk) posix_spawnattr_destroy(&m_attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int Prepare(const SpawnOptions& options)
    {
        if (!m_actionsOk || !m_attrOk) return ENOMEM;
        const int targets[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
        const int sources[] = {options.standardInput, options.standardOutput, options.standardError};
        // A negative source leaves that stream inherited. The child runs the dup2 actions in this
        // order, so with standardOutput 5 and standardError 1, stderr ends up on 5 too.
        for (int i = 0; i < 3; ++i)
            if (sources[i] >= 0)
                if (const int err = posix_spawn_file_actions_adddup2(&m_actions, sources[i], targets[i])) return err;
        if (!options.defaultSignals) return 0;
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        if (const int err = posix_spawnattr_setsigmask(&m_attr, &none)) return err;
        if (const int err = posix_spawnattr_setsigdefault(&m_attr, &defaults)) return err;
        // Without these flags the mask and the default set have no effect, and an ignored SIGPIPE
        // would stay ignored in the child.
        return posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
    const posix_spawnattr_t* Attributes() const { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attr{};
    bool m_actionsOk = false;
    bool m_attrOk = false;
};

// The pointers borrow from texts, which must outlive them unchanged. A null ends the array, so two
// texts give three entries.
std::vector<char*> Pointers(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const auto& t : texts) pointers.push_back(const_cast<char*>(t.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

int Spawn(const std::vector<std::string>& argv, const SpawnOptions& options, pid_t& pid)
{
    if (argv.empty() || argv[0].empty()) return EINVAL;
    SpawnSetup setup;
    if (const int err = setup.Prepare(options)) return err;
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> env;
    if (options.environment) env = Pointers(*options.environment);
    // A given but empty environment starts the child with no variables; only an absent one passes
    // ours on.
    char* const* envp = options.environment ? env.data() : environ;
    pid_t child = -1;
    const int err = options.searchPath
                        ? posix_spawnp(&child, args[0], setup.Actions(), setup.Attributes(), args.data(), envp)
                        : posix_spawn(&child, args[0], setup.Actions(), setup.Attributes(), args.data(), envp);
    if (err == 0) pid = child;
    return err;
}

int SpawnDetached(const std::vector<std::string>& argv, const SpawnOptions& options)
{
    pid_t pid = -1;
    if (const int err = Spawn(argv, options, pid)) return err;
    // Unless someone waits, the ended child stays a zombie. The pid is captured by value because
    // the thread can outlive this frame.
    std::thread([pid] { (void)WaitForExit(pid); }).detach();
    return 0;
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // Exit codes are 0 to 255, so -1 stays distinct for a child ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SpawnAndWait(const std::vector<std::string>& argv, const SpawnOptions& options)
{
    pid_t pid = -1;
    if (Spawn(argv, options, pid) != 0) return -1;
    return WaitForExit(pid);
}

}  // namespace bv::process
