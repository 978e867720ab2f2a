#pragma once
// The real program as a user starts it: the README's run command (tools/run.sh, with
// its package and build steps skipped, as tests and benchmarks run on the build they
// belong to) in a private X server, with fresh data, configuration and runtime
// folders. Link bv_realprogram.
#include <sys/types.h>

#include <string>
#include <vector>

namespace bvtest {

class ProgramRun {
public:
    // root: a scratch folder that receives the program's folders and its output log;
    // build: the build folder (bin/brevindo); source: the source tree (tools/run.sh).
    ProgramRun(const std::string& root, const std::string& display, const std::string& build,
               const std::string& source);
    ~ProgramRun();  // kills a start that is still running
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Sets a variable ("NAME=value") of the environment of the starts to come, as a
    // user's session may have it (GDK_DPI_SCALE, say).
    void SetEnv(const std::string& entry);
    // Starts the run command once more; the index names the start in WaitExit.
    int Start();
    // Starts the program itself, without the run command (installed by an earlier Start).
    int StartProgram();
    // Starts another executable with the same environment (a yardstick beside the program).
    int StartExecutable(const std::string& path);
    // Ends a start at once (SIGKILL) and reaps it.
    void Kill(int start);
    // The process of a start (0 for an index that names none).
    pid_t Pid(int start) const;
    // Sends a signal to a start that still runs; false when it has ended.
    bool Signal(int start, int signal);
    // The exit code of that start, -1 while it still runs after timeoutMs, 128 + the
    // signal when a signal ended it.
    int WaitExit(int start, int timeoutMs);
    // What the starts wrote to standard output and standard error.
    std::string Log() const;
    const std::string& DataFolder() const { return m_data; }  // $XDG_DATA_HOME/Brevindo

private:
    std::vector<std::string> m_env;
    std::vector<pid_t> m_pids;
    std::vector<int> m_codes;
    int Spawn(std::vector<std::string> argv);

    std::string m_log, m_data, m_runSh, m_program;
};

}  // namespace bvtest
