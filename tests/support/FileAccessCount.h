#pragma once
// Counts the readings and writings of one file, through inotify on its folder: an opening
// of the file, a file renamed into its place, and a file of the folder closed after
// writing (the temporary file of a replacement, or the file itself written in place).
// The kernel queues these events while the calls run, so the counts are complete as soon
// as the calls have returned. Header only.
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace bvtest {

class FileAccessCount {
public:
    struct Counts {
        int opened = 0;    // openings of the file itself, for reading or writing
        int replaced = 0;  // files renamed over it
        int written = 0;   // files of its folder closed after writing
    };

    explicit FileAccessCount(const std::string& path)
    {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
        m_name = slash == std::string::npos ? path : path.substr(slash + 1);
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileAccessCount()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileAccessCount(const FileAccessCount&) = delete;
    FileAccessCount& operator=(const FileAccessCount&) = delete;

    bool ok() const { return m_fd >= 0; }

    // The accesses since the watch began or since the last Take.
    Counts Take()
    {
        Counts counts;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = m_fd >= 0 ? ::read(m_fd, buffer, sizeof buffer) : -1;
            if (got <= 0) return counts;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                const bool self = e->len > 0 && m_name == e->name;
                if ((e->mask & IN_OPEN) && self) ++counts.opened;
                if ((e->mask & IN_MOVED_TO) && self) ++counts.replaced;
                if (e->mask & IN_CLOSE_WRITE) ++counts.written;
            }
        }
    }

private:
    int m_fd = -1;
    std::string m_name;
};

}  // namespace bvtest
