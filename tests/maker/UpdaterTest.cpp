// The updater stand-in checks the command line the update check builds and reports it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. It must stand outside the unnamed namespace, where
// it would name a different variable.
extern char** environ;

namespace {

// Gives the path of a file in the test binary's own folder, so the working directory does not
// matter. If readlink fails, exe is empty, find_last_of gives npos, npos + 1 wraps to 0 and the
// bare name is returned.
std::string BesideTest(const char* name)
{
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe(buf, n > 0 ? size_t(n) : 0);
    return exe.substr(0, exe.find_last_of('/') + 1) + name;
}

// Runs the updater with args; its exit code, and its standard output in *out.
int RunUpdater(const std::vector<std::string>& args, std::string* out)
{
    std::string program = BesideTest("QvUp");
    // The pointers refer to program and args, which both outlive the spawn; the list must end with
    // null.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to close its write end, or the read loop would never see the end of the
    // output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out->append(buf, size_t(n));
    close(fds[0]);
    // Waits only after the output is drained: a child blocked on a full pipe would never exit.
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, distinct from the exit codes 0 and 2 expected below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Updater, ChecksAndReportsItsCommandLine)
{
    // The updater names itself as the application, simply because it is an absolute path to a
    // program that exists.
    const std::string app = "/appfile=" + BesideTest("QvUp");
    const struct {
        std::vector<std::string> args;
        int want;
    } kCases[] = {
        {{app, "/ppid=\"4242\"", "/urlbasemain=\"https://up.example\"", "/verinfo=\"Brevindo 306\""}, 0},
        {{app, "/ppid=1", "/urlbasemain=", "/verinfo=x"}, 0},  // no endpoint set
        {{app, "/ppid=1", "/verinfo=x"}, 2},                   // missing option
        {{app, "/ppid=12a", "/urlbasemain=", "/verinfo=x"}, 2},
        {{"/appfile=/no/such/program", "/ppid=1", "/urlbasemain=", "/verinfo=x"}, 2},
        {{"/appfile=relative", "/ppid=1", "/urlbasemain=", "/verinfo=x"}, 2},
        {{app, "/ppid=1", "/urlbasemain=file:///etc", "/verinfo=x"}, 2},
        {{app, "/ppid=1", "/urlbasemain=", "/verinfo=x", "/run=rm"}, 2},   // unknown option
        {{app, "/ppid=1", "/ppid=2", "/urlbasemain=", "/verinfo=x"}, 2},   // given twice
        {{app, "ppid=1", "/urlbasemain=", "/verinfo=x"}, 2},
    };
    for (const auto& c : kCases) {
        std::string out;
        EXPECT_EQ(RunUpdater(c.args, &out), c.want) << c.args.size() << " " << c.args[1];
    }
    std::string out;
    ASSERT_EQ(RunUpdater(kCases[0].args, &out), 0);
    // The accepted values come back one per line with their surrounding quotes removed.
    EXPECT_EQ(out, app + "\n/ppid=4242\n/urlbasemain=https://up.example\n/verinfo=Brevindo 306\n");
}

}  // namespace
