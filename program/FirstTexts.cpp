/*
 * Turns font and text pairs into a small line-based cache file and back. RememberFirstTexts
 * serialises the pairs and compares them with the file before writing; ReadFirstTexts parses them
 * at the next start. Both sides use Plain and the same record and byte limits, so the reader
 * accepts whatever the writer produced.
 */
#include "FirstTexts.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "AppFolders.h"
#include "FileOps.h"
#include "TextUtil.h"

namespace {

bool Plain(const std::string& s) { return !s.empty() && s.find_first_of("\t\r\n") == std::string::npos; }

std::string Serialise(const std::vector<SOUI::TextSample>& texts)
{
    std::string out;
    size_t lines = 0;
    for (const auto& t : texts) {
        // Only written lines count, so skipped texts do not use up the limit.
        if (lines == SOUI::IRenderFactory::kTextRecordLimit) break;
        if (!Plain(t.font) || !Plain(t.text)) continue;
        std::string line = t.font + "\t" + t.text + "\n";
        // The tab and line break count too: a 4-byte font with a 5-byte text takes 11 bytes.
        // Stopping here leaves whole lines only.
        if (out.size() + line.size() > kFirstTextsMaxBytes) break;
        out += line;
        ++lines;
    }
    return out;
}

// The file's bytes; false when it is missing, unreadable or larger than the limit.
bool ReadSmall(const std::string& file, std::string& bytes)
{
    // Opening at the end lets tellg give the size before any memory is reserved.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > static_cast<std::streamoff>(kFirstTextsMaxBytes)) return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(bytes.data(), size));
}

}  // namespace

std::string FirstTextsFile()
{
    const std::wstring folder = GetAppDataFolder();
    return folder.empty() ? std::string() : WideToUtf8(folder) + "first_texts";
}

bool RememberFirstTexts(const std::vector<SOUI::TextSample>& texts, const std::string& file)
{
    if (file.empty()) return false;
    const std::string bytes = Serialise(texts);
    std::string old;
    // A failed read counts as a difference, so the write is still tried.
    if (ReadSmall(file, old) && old == bytes) return true;
    // Nothing to keep: without the file the next start lays out its sample line.
    if (bytes.empty()) return std::remove(file.c_str()) == 0 || errno == ENOENT;
    return WriteWholeFile(Utf8ToWide(file), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::vector<SOUI::TextSample> ReadFirstTexts(const std::string& file)
{
    std::vector<SOUI::TextSample> texts;
    std::string bytes;
    if (file.empty() || !ReadSmall(file, bytes)) return texts;
    // A last piece without a line break is ignored, so a file cut short loses only that line.
    for (size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        if (texts.size() == SOUI::IRenderFactory::kTextRecordLimit) break;
        const std::string line = bytes.substr(start, end - start);
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        // The first tab splits the line. In "a<TAB>b<TAB>c" the text becomes "b<TAB>c", which
        // Plain then rejects.
        SOUI::TextSample t{line.substr(0, tab), line.substr(tab + 1)};
        if (Plain(t.font) && Plain(t.text)) texts.push_back(std::move(t));
    }
    return texts;
}
