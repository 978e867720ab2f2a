#pragma once
// A second program for tests that need another process (the window peer, the single-
// instance helper): started with an argument vector, its report lines read from its
// standard output, killed if it is still running when the object goes.
#include <string>
#include <vector>

namespace wintest {

class PeerProcess {
public:
    // env entries "NAME=value" are added to (or replace) the inherited environment.
    // With holdInput, the program's standard input is a pipe kept open until CloseInput
    // (a program may wait for its end); otherwise it inherits ours.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               bool holdInput = false);
    void CloseInput();
    // The next line, or "" when none comes within the time limit (real time).
    std::string ReadLine(int timeoutMs);
    // Whether a line starting with prefix came (already read, or within the time limit).
    // Lines are remembered, so the order of waits need not follow the order of lines.
    bool WaitFor(const std::string& prefix, int timeoutMs, std::string* line = nullptr);
    int Wait(int timeoutMs);  // exit code, -1 when still running (then it is killed)
    // Every line read so far, one per line, for a failure's message.
    std::string Said() const
    {
        std::string all;
        for (const auto& l : lines_) all += l + "\n";
        return all;
    }
    ~PeerProcess();
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int fd_ = -1;
    int input_ = -1;
    std::string buffer_;
    std::vector<std::string> lines_;
};

}  // namespace wintest
