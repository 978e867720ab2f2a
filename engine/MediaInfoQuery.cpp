#include "MediaInfoQuery.h"

#include "MCString.h"
#include "MediaInfoHelper.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// The program that asks MediaInfo on the engine's behalf (built from
// mediainfo_query/ into the folder of the executables).
constexpr const char* kQueryProgramName = "bv_mediainfo_query";

// Every entry point of the C interface must be present before the library is
// trusted; a partial or foreign library counts as absent.
const char* const kRequiredSymbols[] = {
    "MediaInfo_New", "MediaInfo_Delete", "MediaInfo_Open", "MediaInfo_Open_Buffer_Init",
    "MediaInfo_Open_Buffer_Continue", "MediaInfo_Open_Buffer_Continue_GoTo_Get",
    "MediaInfo_Open_Buffer_Finalize", "MediaInfo_Open_NextPacket", "MediaInfo_Close",
    "MediaInfo_Inform", "MediaInfo_GetI", "MediaInfo_Get", "MediaInfo_Output_Buffer_Get",
    "MediaInfo_Output_Buffer_GetI", "MediaInfo_Option", "MediaInfo_State_Get",
    "MediaInfo_Count_Get", "MediaInfoList_New", "MediaInfoList_Delete", "MediaInfoList_Open",
    "MediaInfoList_Close", "MediaInfoList_Inform", "MediaInfoList_GetI", "MediaInfoList_Get",
    "MediaInfoList_Option", "MediaInfoList_State_Get", "MediaInfoList_Count_Get",
    "MediaInfoList_Count_Get_Files",
};

struct MiLibrary {
    std::mutex lock;
    std::string fileName = "libmediainfo.so.0";
    void* handle = nullptr;
};

MiLibrary& Library()
{
    static MiLibrary lib;
    return lib;
}

// Loads the library when it is not loaded, to learn whether it and all its
// entry points are there; a failed attempt is retried by the next query. Once
// loaded it stays for the life of the process. Nothing here calls into it: the
// query program loads it again in its own process and asks the questions.
bool EnsureLoaded(MiLibrary& lib)
{
    std::lock_guard<std::mutex> guard(lib.lock);
    if (lib.handle)
        return true;
    void* h = dlopen(lib.fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return false;
    for (const char* name : kRequiredSymbols) {
        if (!dlsym(h, name)) {
            dlclose(h);
            return false;
        }
    }
    lib.handle = h;
    return true;
}

std::atomic<int> g_timeoutMs{10000};

// Files on which MediaInfo ran out of time. The probe asks up to three
// questions about one file; once MediaInfo has hung on it, no question about it
// waits out the limit again while it stays unchanged.
struct FileId {
    std::wstring path;
    struct stat st {};
};

bool SameFile(const FileId& a, const FileId& b)
{
    return a.path == b.path && a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino &&
           a.st.st_size == b.st.st_size && a.st.st_mtim.tv_sec == b.st.st_mtim.tv_sec &&
           a.st.st_mtim.tv_nsec == b.st.st_mtim.tv_nsec;
}

constexpr size_t kMaxHungFiles = 64;

// The fields the probe falls back on, asked together on the first of them: one
// opening of the file by MediaInfo serves the whole probe.
const std::pair<MediaInfoStream, const wchar_t*> kProbeFields[] = {
    {MediaInfoStreamGeneral, L"Duration/String3"},
    {MediaInfoStreamAudio, L"BitRate"},
    {MediaInfoStreamVideo, L"BitRate"},
};
constexpr size_t kProbeFieldCount = sizeof(kProbeFields) / sizeof(kProbeFields[0]);
constexpr size_t kMaxAnswered = 8;

struct Answered {
    FileId file;
    std::wstring texts[kProbeFieldCount];
};

} // namespace

// The probe's fields asked ahead about one file, their answer not taken yet.
struct MediaInfoInFlight {
    FileId file;
    MediaInfoCallPtr call;
};

namespace {

// What is known about files: the ones that hung, the probe fields of the last
// few files asked about (oldest first), and the questions asked ahead.
struct Memory {
    std::mutex lock;
    std::vector<FileId> hung;
    std::vector<Answered> answered;
    std::vector<std::shared_ptr<MediaInfoInFlight>> inFlight;
} g_memory;

std::vector<MediaInfoFieldRequest> ProbeFieldRequests()
{
    std::vector<MediaInfoFieldRequest> fields;
    for (const auto& [kind, name] : kProbeFields)
        fields.emplace_back(int(kind), MCWideToUtf8(name));
    return fields;
}

int ProbeFieldIndex(MediaInfoStream kind, const wchar_t* parameter)
{
    for (size_t i = 0; i < kProbeFieldCount; ++i)
        if (kProbeFields[i].first == kind && std::wcscmp(kProbeFields[i].second, parameter) == 0)
            return int(i);
    return -1;
}

bool KnownToHang(const FileId& file)
{
    std::lock_guard<std::mutex> guard(g_memory.lock);
    for (const FileId& h : g_memory.hung)
        if (SameFile(h, file))
            return true;
    return false;
}

void RememberHang(const FileId& file)
{
    std::lock_guard<std::mutex> guard(g_memory.lock);
    if (g_memory.hung.size() >= kMaxHungFiles)
        g_memory.hung.erase(g_memory.hung.begin());
    g_memory.hung.push_back(file);
}

bool FindAnswer(const FileId& file, int index, std::wstring& text)
{
    std::lock_guard<std::mutex> guard(g_memory.lock);
    for (const Answered& a : g_memory.answered) {
        if (SameFile(a.file, file)) {
            text = a.texts[index];
            return true;
        }
    }
    return false;
}

void RememberAnswer(Answered&& answer)
{
    std::lock_guard<std::mutex> guard(g_memory.lock);
    if (g_memory.answered.size() >= kMaxAnswered)
        g_memory.answered.erase(g_memory.answered.begin());
    g_memory.answered.push_back(std::move(answer));
}

// Takes the question asked ahead about the file, if there is one: the caller
// then owns its answer.
std::shared_ptr<MediaInfoInFlight> ClaimInFlight(const FileId& file)
{
    std::lock_guard<std::mutex> guard(g_memory.lock);
    for (auto it = g_memory.inFlight.begin(); it != g_memory.inFlight.end(); ++it) {
        if (SameFile((*it)->file, file)) {
            std::shared_ptr<MediaInfoInFlight> flight = std::move(*it);
            g_memory.inFlight.erase(it);
            return flight;
        }
    }
    return nullptr;
}

// Forgets answers and questions asked ahead; the latter are finished by their
// programs in the background and dropped.
void ForgetAnswers()
{
    std::vector<std::shared_ptr<MediaInfoInFlight>> dropped;
    std::lock_guard<std::mutex> guard(g_memory.lock);
    g_memory.answered.clear();
    dropped.swap(g_memory.inFlight);
}

// Where the query program lies: set by MediaInfoSetQueryProgram, else beside
// this process's own executable (the build and the installed tree alike).
struct QueryProgram {
    std::mutex lock;
    std::string path;
} g_program;

std::string QueryProgramPath()
{
    std::lock_guard<std::mutex> guard(g_program.lock);
    if (g_program.path.empty()) {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec)
            return std::string();
        g_program.path = (self.parent_path() / kQueryProgramName).string();
    }
    return g_program.path;
}

std::string LibraryName()
{
    MiLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    return lib.fileName;
}

} // namespace

// Asks MediaInfo through one of the running query programs (MediaInfoHelper).
// Debian's MediaInfo can loop without end on some damaged files, and a probe must
// never hang its worker: a program that has not answered in time is killed, the
// file is remembered, and the question counts as unanswered. MediaInfo is never
// called in this process: a process full of threads (the window toolkit, the
// worker pools) cannot safely run library code in a forked copy of itself, while
// a separate program can be killed at any point without harm.
//
// The probe's own fields are asked together and kept for the last few files
// (while they stay unchanged), so a probe costs one round trip at most; when
// they were asked ahead (MediaInfoAhead), that answer is taken instead.
int MediaInfoGetField(const wchar_t* path, MediaInfoStream streamKind, const wchar_t* parameter, std::wstring& text)
{
    text.clear();
    if (!path || !parameter)
        return -EINVAL;
    MiLibrary& lib = Library();
    if (!EnsureLoaded(lib))
        return -ELIBACC;
    FileId file;
    file.path = path;
    const std::string utf8 = MCWideToUtf8(file.path);
    const bool known = stat(utf8.c_str(), &file.st) == 0;
    if (known && KnownToHang(file))
        return -ETIMEDOUT;
    const int probeIndex = ProbeFieldIndex(streamKind, parameter);
    if (known && probeIndex >= 0 && FindAnswer(file, probeIndex, text))
        return 0;
    std::vector<std::string> answers;
    int rc;
    if (std::shared_ptr<MediaInfoInFlight> flight = known && probeIndex >= 0 ? ClaimInFlight(file) : nullptr) {
        rc = MediaInfoHelperReceive(std::move(flight->call), answers);
    } else {
        const std::string program = QueryProgramPath();
        if (program.empty())
            return -ENOENT;
        std::vector<MediaInfoFieldRequest> fields;
        if (probeIndex >= 0)
            fields = ProbeFieldRequests();
        else
            fields.emplace_back(int(streamKind), MCWideToUtf8(parameter));
        rc = MediaInfoHelperAsk(program, LibraryName(), g_timeoutMs.load(), utf8, fields, answers);
    }
    if (rc == -ETIMEDOUT && known)
        RememberHang(file);  // only running out of time marks the file
    if (rc != 0)
        return rc;
    if (probeIndex < 0) {
        text = MCUtf8ToWide(answers[0]);
        return 0;
    }
    Answered answer;
    answer.file = file;
    for (size_t i = 0; i < kProbeFieldCount; ++i)
        answer.texts[i] = MCUtf8ToWide(answers[i]);
    text = answer.texts[probeIndex];
    if (known)
        RememberAnswer(std::move(answer));
    return 0;
}

MediaInfoAhead::MediaInfoAhead(const std::wstring& path)
{
    if (!EnsureLoaded(Library()))
        return;
    auto flight = std::make_shared<MediaInfoInFlight>();
    flight->file.path = path;
    const std::string utf8 = MCWideToUtf8(path);
    std::wstring known;
    if (stat(utf8.c_str(), &flight->file.st) != 0 || KnownToHang(flight->file) || FindAnswer(flight->file, 0, known))
        return;
    const std::string program = QueryProgramPath();
    if (program.empty() ||
        MediaInfoHelperSend(program, LibraryName(), g_timeoutMs.load(), utf8, ProbeFieldRequests(), flight->call) != 0)
        return;  // the queries will ask in the usual way
    std::lock_guard<std::mutex> guard(g_memory.lock);
    g_memory.inFlight.push_back(flight);
    m_flight = std::move(flight);
}

MediaInfoAhead::~MediaInfoAhead()
{
    if (!m_flight)
        return;
    std::lock_guard<std::mutex> guard(g_memory.lock);
    auto& flights = g_memory.inFlight;
    for (auto it = flights.begin(); it != flights.end(); ++it) {
        if (*it == m_flight) {
            flights.erase(it);
            break;
        }
    }
    // Unless a query took it, the answer is dropped with m_flight, after the
    // lock is given back; the program finishes it in the background.
}

void MediaInfoSetTimeout(int milliseconds) { g_timeoutMs.store(milliseconds > 0 ? milliseconds : 1); }

namespace {

// Moves past leading blanks and a sign; true when the sign is a minus.
bool SkipBlanksAndSign(const std::wstring& text, size_t& i)
{
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        return text[i++] == L'-';
    return false;
}

// Reads a leading decimal number with an optional fraction, as _wtof does for
// the texts MediaInfo writes; words such as "inf" or "nan" are not numbers here.
double LeadingNumber(const std::wstring& text)
{
    size_t i = 0;
    const bool negative = SkipBlanksAndSign(text, i);
    double v = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = v * 10 + (text[i] - L'0');
        any = true;
    }
    if (i < text.size() && text[i] == L'.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
            v += (text[i] - L'0') * scale;
            scale /= 10;
            any = true;
        }
    }
    if (!any || !std::isfinite(v))
        return 0;
    return negative ? -v : v;
}

long long LeadingInteger(const std::wstring& text)
{
    size_t i = 0;
    const bool negative = SkipBlanksAndSign(text, i);
    unsigned long long v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (v > 922337203685477580ULL)
            break;  // stays within 64 bits; MediaInfo's rates are far smaller
        v = v * 10 + unsigned(text[i] - L'0');
    }
    return negative ? -(long long)v : (long long)v;
}

// The field's text for the numeric queries, which give 0 for every failure:
// an empty text parses as 0.
std::wstring FieldOrEmpty(const wchar_t* path, MediaInfoStream streamKind, const wchar_t* parameter)
{
    std::wstring text;
    return MediaInfoGetField(path, streamKind, parameter, text) == 0 ? text : std::wstring();
}

} // namespace

double ParseHmsDuration(const std::wstring& text)
{
    std::wstring rest = text;
    double hours = 0, minutes = 0;
    auto colon = rest.find(L':');
    if (colon != std::wstring::npos) {
        hours = LeadingNumber(rest.substr(0, colon));
        rest.erase(0, colon + 1);
    }
    colon = rest.find(L':');
    if (colon != std::wstring::npos) {
        minutes = LeadingNumber(rest.substr(0, colon));
        rest.erase(0, colon + 1);
    }
    const double seconds = LeadingNumber(rest);
    const double total = hours * 3600 + minutes * 60 + seconds;
    return std::isfinite(total) ? total : 0;
}

std::wstring MediaInfoUtf8ToWide(const std::string& text) { return MCUtf8ToWide(text); }

double MediaInfoGetDuration(const wchar_t* path)
{
    return ParseHmsDuration(FieldOrEmpty(path, MediaInfoStreamGeneral, L"Duration/String3"));
}

double MediaInfoGetDuration(const char* path)
{
    if (!path)
        return 0;
    const std::wstring w = MediaInfoUtf8ToWide(path);
    return MediaInfoGetDuration(w.c_str());
}

MediaDurationQuery MediaInfoDurationQuery()
{
    return [](const char* path) { return MediaInfoGetDuration(path); };
}

double MediaInfoGetAudioBitRate(const wchar_t* path)
{
    return double(LeadingInteger(FieldOrEmpty(path, MediaInfoStreamAudio, L"BitRate"))) / 1000.0;
}

int MediaInfoGetVideoBitRate(const wchar_t* path)
{
    return int32_t(LeadingInteger(FieldOrEmpty(path, MediaInfoStreamVideo, L"BitRate"))) / 1000;
}

bool MediaInfoAvailable() { return EnsureLoaded(Library()); }

void MediaInfoSetQueryProgram(const char* path)
{
    {
        std::lock_guard<std::mutex> guard(g_program.lock);
        g_program.path = path ? path : "";
    }
    // Answers of the program that was in place no longer count.
    MediaInfoHelperStopIdle();
    ForgetAnswers();
}

void MediaInfoSetLibraryName(const char* fileName)
{
    MiLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.handle && fileName)
        lib.fileName = fileName;
}
