// A delay-loaded library of the program's own that cannot be loaded: it is opened only
// beside the executable (a copy elsewhere on the search path never stands in for it),
// and a caller that binds ahead is told why and goes on, where a first call could only
// end the process.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

extern char** environ;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// Runs program with one argument and LD_LIBRARY_PATH set to libraryPath, to its end.
Outcome RunProgram(const std::string& program, const char* argument, const std::string& libraryPath)
{
    Outcome run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0) env.emplace_back(*e);
    env.push_back("LD_LIBRARY_PATH=" + libraryPath);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program, arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            run.output.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(pipeFds[0]);
    return run;
}

}  // namespace

TEST(DelayLoadFailure, AnOwnLibraryLoadsOnlyBesideTheProgramAndItsFailureIsReported)
{
    namespace fs = std::filesystem;
    const fs::path library(BV_TEST_LIBRARY2);
    enum class Beside { Nothing, Broken, Good };
    const struct {
        const char* what;
        Beside beside;
        const char* mode;
        int exitCode;
        std::vector<std::string> said;  // pieces of the output, in order
    } kCases[] = {
        {"no library, bound ahead", Beside::Nothing, "bind", 0,
         {"bind failed: cannot load ", "/libbvdltest2.so: ", "alive"}},
        {"a broken library, bound ahead", Beside::Broken, "bind", 0,
         {"bind failed: cannot load ", "/libbvdltest2.so: ", "alive"}},
        {"the library, bound ahead", Beside::Good, "bind", 0, {"answer 42", "alive"}},
        {"the library, first call", Beside::Good, "call", 0, {"answer 42", "alive"}},
        // Nothing to report to: the first call ends the process with the reason.
        {"no library, first call", Beside::Nothing, "call", 127, {"cannot load ", "/libbvdltest2.so: "}},
    };
    for (const auto& c : kCases) {
        bvtest::TempDir dir;
        const fs::path program = fs::path(dir.path()) / "helper";
        fs::copy_file(BV_BESIDE_HELPER, program);
        const fs::path beside = fs::path(dir.path()) / library.filename();
        if (c.beside == Beside::Good) fs::copy_file(library, beside);
        if (c.beside == Beside::Broken) bvtest::WriteBytes(beside.string(), "not a library\n");
        // A good copy on the search path must not stand in for the program's own.
        const Outcome run = RunProgram(program.string(), c.mode, library.parent_path().string());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        size_t at = 0;
        for (const std::string& piece : c.said) {
            const size_t found = run.output.find(piece, at);
            EXPECT_NE(found, std::string::npos) << c.what << ": no \"" << piece << "\" in\n" << run.output;
            if (found != std::string::npos) at = found + piece.size();
        }
        if (c.beside != Beside::Good) {
            EXPECT_NE(run.output.find(dir.path() + "/libbvdltest2.so"), std::string::npos)
                << c.what << ": not opened beside the program\n" << run.output;
        }
    }
}
