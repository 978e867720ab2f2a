#pragma once
// Starts the peer program and reads its report lines.
#include <string>
#include <vector>

namespace wintest {

class PeerProcess {
public:
    // env entries "NAME=value" are added to (or replace) the inherited environment.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    // The next line, or "" when none comes within the time limit (real time).
    std::string ReadLine(int timeoutMs);
    // Whether a line starting with prefix came (already read, or within the time limit).
    // Lines are remembered, so the order of waits need not follow the order of lines.
    bool WaitFor(const std::string& prefix, int timeoutMs, std::string* line = nullptr);
    int Wait(int timeoutMs);  // exit code, -1 when still running (then it is killed)
    ~PeerProcess();
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
    std::vector<std::string> lines_;
};

// A private folder under /tmp, removed with everything in it when the test ends,
// also when it fails half-way.
class TempDir {
public:
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    const std::string& path() const { return path_; }
    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

}  // namespace wintest
