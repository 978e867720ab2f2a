#pragma once
// The real program as a user starts it: the README's run command (tools/run.sh, with
// its package and build steps skipped because the test runs on the build it belongs
// to) in a private X server, with fresh data, configuration and runtime folders.
#include <sys/types.h>

#include <string>
#include <vector>

namespace progtest {

class ProgramRun {
public:
    // root: a scratch folder that receives the program's folders and its output log.
    ProgramRun(const std::string& root, const std::string& display);
    ~ProgramRun();  // kills a start that is still running
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Starts the run command once more; the index names the start in WaitExit.
    int Start();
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
    std::string m_log, m_data, m_runSh;
};

}  // namespace progtest
