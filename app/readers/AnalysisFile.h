#pragma once
// The input readers' file: a stdio stream opened by UTF-8 path, with its size measured at
// opening. Owned by its holder; closed by Close or the destructor. Never throws.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class AnalysisFile {
public:
    // Open flags (bits): write ("w", else "r"), binary ("b"), update ("+").
    static constexpr int FlagWrite = 1;
    static constexpr int FlagBinary = 2;
    static constexpr int FlagUpdate = 4;

    AnalysisFile() = default;
    AnalysisFile(const std::string& path, int flags) { (void)Open(path, flags); }
    ~AnalysisFile() { Close(); }
    AnalysisFile(const AnalysisFile&) = delete;
    AnalysisFile& operator=(const AnalysisFile&) = delete;

    // 0 when opened, -1 when not (the object then stays closed).
    [[nodiscard]] int Open(const std::string& path, int flags);
    void Close();
    // Copies the whole open file to path in 1 MiB blocks; 0, or -1 (no file, no target,
    // or a read or write error: the partial target is removed).
    [[nodiscard]] int CopyTo(const std::string& path);
    // origin 1 start, 2 current, 3 end, anything else the start; 0 without a file.
    int Seek(int64_t offset, int origin);
    int64_t Tell() const;
    std::size_t Read(void* buffer, std::size_t size, std::size_t count);
    std::size_t Write(const void* buffer, std::size_t size, std::size_t count);

    bool IsOpen() const { return m_file != nullptr; }
    int Flags() const { return m_flags; }
    int64_t Size() const { return m_size; }
    const std::string& Path() const { return m_path; }
    FILE* Stream() const { return m_file; }

private:
    int m_flags = 0;
    int64_t m_size = 0;
    std::string m_path;
    FILE* m_file = nullptr;
};
