#pragma once
// Starting programs: the one place of the program that calls posix_spawn. A program
// always gets an argument vector, never a shell command line, so nothing in an argument
// is ever read by a shell.
//
// Every function returns 0 or an errno value unless it says otherwise.
#include <string>
#include <vector>

#include <sys/types.h>

namespace bv::process {

struct SpawnOptions {
    // Looks a bare program name up in PATH (posix_spawnp); otherwise argv[0] is the path.
    bool searchPath = false;
    // Descriptors that become the child's standard input, output and error; -1 leaves
    // the one this process has. The same descriptor may serve several of them.
    int standardInput = -1;
    int standardOutput = -1;
    int standardError = -1;
    // The child starts with no signal blocked and SIGPIPE at its default action, whatever
    // this process has set for itself.
    bool defaultSignals = false;
    // "NAME=value" entries for the child; null gives it this process's environment.
    const std::vector<std::string>* environment = nullptr;
};

// Starts argv[0] with the arguments argv and sets pid. EINVAL for an empty argv.
[[nodiscard]] int Spawn(const std::vector<std::string>& argv, const SpawnOptions& options, pid_t& pid);

// Starts the program and reaps it on a thread of its own when it ends: the caller neither
// waits for it nor leaves a zombie behind.
[[nodiscard]] int SpawnDetached(const std::vector<std::string>& argv, const SpawnOptions& options);

// Waits for the child pid to end (an interrupted wait is resumed): its exit status, or
// -1 when it was killed by a signal or cannot be waited for.
int WaitForExit(pid_t pid);

// Starts the program and waits for it: its exit status, or -1 when it could not be
// started or did not exit by itself.
int SpawnAndWait(const std::vector<std::string>& argv, const SpawnOptions& options);

}  // namespace bv::process
