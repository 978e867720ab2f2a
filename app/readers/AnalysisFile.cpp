/*
 * Wraps a stdio stream for the readers, with UTF-8 paths converted to wide ones for opening. Calls
 * on an object without a stream do nothing and return a fixed value. The size is taken once at
 * opening, so later writes do not change it, and closing keeps both size and path.
 */
#include "readers/AnalysisFile.h"

#include <vector>

#include "readers/ReaderText.h"
#include "win32/File.h"

int AnalysisFile::Open(const std::string& path, int flags)
{
    // Write plus binary gives "wb", which empties an existing file; binary plus update gives
    // "rb+", which keeps it.
    std::wstring mode = (flags & FlagWrite) ? L"w" : L"r";
    if (flags & FlagBinary) mode += L"b";
    if (flags & FlagUpdate) mode += L"+";
    std::wstring wide = ReaderUtf8ToWide(path);
    if (wide.empty()) return -1;
    FILE* file = _wfopen(wide.c_str(), mode.c_str());
    if (!file) return -1;
    // The old stream is closed only once the new one is open, so a failed Open leaves the object
    // as it was.
    Close();
    m_file = file;
    fseeko(m_file, 0, SEEK_END);
    m_size = ftello(m_file);
    fseeko(m_file, 0, SEEK_SET);
    m_path = path;
    m_flags = flags;
    return 0;
}

void AnalysisFile::Close()
{
    m_flags = 0;
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

int AnalysisFile::CopyTo(const std::string& path)
{
    if (!m_file) return -1;
    AnalysisFile target;
    if (target.Open(path, FlagWrite | FlagBinary) != 0) return -1;
    std::vector<char> block(1 << 20);
    bool ok = true;
    for (;;) {
        std::size_t got = std::fread(block.data(), 1, block.size(), m_file);
        if (got == 0) break;
        if (std::fwrite(block.data(), 1, got, target.Stream()) != got) {
            ok = false;
            break;
        }
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
    ok = ok && !std::ferror(m_file);
    ok = std::fflush(target.Stream()) == 0 && ok;
    target.Close();
    if (!ok) std::remove(path.c_str());
    return ok ? 0 : -1;
}

int AnalysisFile::Seek(int64_t offset, int origin)
{
    if (!m_file) return 0;
    int whence = origin == 2 ? SEEK_CUR : origin == 3 ? SEEK_END : SEEK_SET;
    return fseeko(m_file, offset, whence);
}

int64_t AnalysisFile::Tell() const { return m_file ? ftello(m_file) : 0; }

// Returns whole items, not bytes: one item of 4 bytes with only 3 left counts as 0.
std::size_t AnalysisFile::Read(void* buffer, std::size_t size, std::size_t count)
{
    if (!m_file || !buffer) return 0;
    return std::fread(buffer, size, count, m_file);
}

std::size_t AnalysisFile::Write(const void* buffer, std::size_t size, std::size_t count)
{
    if (!m_file || !buffer) return 0;
    return std::fwrite(buffer, size, count, m_file);
}
