// The maker's updater, as a stand-in: it checks the command line that the program's
// update check builds and reports it, one option a line on standard output. It fetches
// and replaces nothing.
//
// Options, each "/name=value" in one argument (quotes around the value are dropped):
//   /appfile      the running program's full path (must exist)
//   /ppid         the process to wait for (decimal)
//   /urlbasemain  where to fetch from: an http(s) address, or empty when none is set
//   /verinfo      the running version's text
// Exit codes: 0 when the command line is complete and well-formed, 2 otherwise (the
// reason goes to standard error).
//
// When BV_UPDATER_START_LOG names a file, every start first appends one line to it: the
// arguments, separated by tabs. Tests count the starts with it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "maker/ProductModule.h"
#include "win32/String.h"

namespace {

bool IsDecimal(const std::string& s)
{
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsWebUrl(const std::string& s) { return maker::ProductModule::IsWebUrl(Utf8Decode(s.c_str(), s.size())); }

int Refuse(const char* why, const std::string& what)
{
    std::fprintf(stderr, "QvUp: %s: %s\n", why, what.c_str());
    return 2;
}

// One write to a file opened for appending, so that the lines of updaters started
// together never mix.
void RecordStart(int argc, char** argv)
{
    const char* path = std::getenv("BV_UPDATER_START_LOG");
    if (!path || !*path) return;
    std::string line;
    for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? "\t" : "") + argv[i];
    line += '\n';
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::write(fd, line.data(), line.size()) < 0) std::perror("QvUp: start log");
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv)
{
    RecordStart(argc, argv);
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::size_t eq = arg.find('=');
        if (arg.empty() || arg[0] != '/' || eq == std::string::npos) return Refuse("not an option", arg);
        std::string name = arg.substr(0, eq);
        std::string value = arg.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (name != "/appfile" && name != "/ppid" && name != "/urlbasemain" && name != "/verinfo")
            return Refuse("unknown option", name);
        if (!options.emplace(name, value).second) return Refuse("option given twice", name);
    }
    for (const char* name : {"/appfile", "/ppid", "/urlbasemain", "/verinfo"})
        if (!options.count(name)) return Refuse("missing option", name);
    struct stat st {};
    const std::string& app = options["/appfile"];
    if (app.empty() || app[0] != '/' || ::stat(app.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Refuse("no such program", app);
    if (!IsDecimal(options["/ppid"])) return Refuse("not a process id", options["/ppid"]);
    const std::string& base = options["/urlbasemain"];
    if (!base.empty() && !IsWebUrl(base)) return Refuse("not an http(s) address", base);
    for (const auto& [name, value] : options) std::printf("%s=%s\n", name.c_str(), value.c_str());
    return 0;
}
