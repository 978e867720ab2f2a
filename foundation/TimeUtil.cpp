/*
 * Turns clock values into texts and numbers, draws random values, and reports disk space, network
 * state and file sizes. Local times are broken down through LocalTimeOf and UTC times through
 * UtcOf; the functions ending in At hold the calculation for a given time, and their counterparts
 * without it pass the current one. Texts are built wide, and the narrow variants only convert the
 * result. Nothing is kept between calls, and failures show in the return value, as false, 0, an
 * empty text or an error text, depending on the function.
 */
#include "TimeUtil.h"

#include <cerrno>
#include <cmath>
#include <cwchar>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <sys/time.h>

#include "MainThreadMessage.h"
#include "PathUtil.h"
#include "TextUtil.h"

namespace {

std::wstring Strftime(const wchar_t* format, const std::tm& tm)
{
    wchar_t buffer[260];
    // wcsftime returns the length without the terminator, or 0 when the text does not fit into the
    // 260 characters, which then gives the empty text.
    const std::size_t n = std::wcsftime(buffer, 260, format, &tm);
    return std::wstring(buffer, n);
}

bool UtcOf(TimeValue value, std::tm& out)
{
    const std::time_t t = static_cast<std::time_t>(value);
    // The _r form fills the caller's tm instead of a shared static one. It returns null when the
    // year does not fit into the tm, and out is then not usable.
    return gmtime_r(&t, &out) != nullptr;
}

TimeValue Now() { return static_cast<TimeValue>(std::time(nullptr)); }

} // namespace

// ---------------------------------------------------------------- time

bool LocalTimeOf(TimeValue value, std::tm& out)
{
    const std::time_t t = static_cast<std::time_t>(value);
    return localtime_r(&t, &out) != nullptr;
}

std::wstring GetDateTime()
{
    std::tm tm{};
    // Failure is a text of its own and not an empty one, so a caller that tests for empty will not
    // notice it.
    if (!LocalTimeOf(Now(), tm)) return L"Error,GetDateTime";
    return Strftime(L"%Y%m%d#%H-%M-%S", tm);
}

bool GetLocalTimeValue(TimeValue& out, bool showError)
{
    // Cleared so that the number shown below comes from this attempt and not from an earlier call.
    errno = 0;
    const TimeValue now = Now();
    std::tm tm{};
    if (!LocalTimeOf(now, tm)) {
        if (showError)
            ShowMessageOnMainThread(FormatWString(L"ErrorCode:%u", static_cast<unsigned>(errno)), L"GetLocalTimeValue");
        return false;
    }
    // Written on success only; after a failure the caller's old value remains.
    out = now;
    return true;
}

TimeValue MakeTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    // tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2. A month of 0
    // or below is taken as January.
    tm.tm_year = year - 1900;
    tm.tm_mon = month > 0 ? month - 1 : 0;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // The fields are read as standard time, also for dates on which summer time is in force.
    tm.tm_isdst = 0;
    // mktime carries values that are out of range, so 32 January becomes 1 February. It returns -1
    // when the time cannot be represented.
    const std::time_t t = std::mktime(&tm);
    return static_cast<TimeValue>(t);
}

std::wstring FormatTimeTm(const std::tm& tm) { return Strftime(L"%Y-%m-%d#%H-%M-%S", tm); }

std::wstring FormatTimeValue(TimeValue value)
{
    std::tm tm{};
    if (!LocalTimeOf(value, tm)) return std::wstring();
    return FormatTimeTm(tm);
}

std::wstring FormatLocalTime(const wchar_t* format)
{
    if (!format) return std::wstring();
    timeval tv{};
    // Seconds and milliseconds come from a single clock reading, so they cannot straddle a change
    // of second.
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    const std::time_t t = tv.tv_sec;
    if (!localtime_r(&t, &tm)) return std::wstring();
    // format is a printf format, not a strftime one. It gets seven ints in fixed order: year,
    // month, day, hour, minute, second, millisecond. It may use fewer from the front, but not more
    // or other types.
    return FormatWString(format, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                         static_cast<int>(tv.tv_usec / 1000));
}

std::wstring FormatMilliseconds(std::uint32_t ms)
{
    // 3725042 ms gives 1, 2, 5 and 42, written "01-02-05.042". Hours are not wrapped into days;
    // the largest input has 1193 of them, and "%.2u" sets a minimum width only.
    const unsigned h = ms / 3600000u;
    const unsigned m = (ms % 3600000u) / 60000u;
    const unsigned s = (ms % 60000u) / 1000u;
    const unsigned r = ms % 1000u;
    return FormatWString(L"%.2u-%.2u-%.2u.%.3u", h, m, s, r);
}

std::string FormatMillisecondsA(std::uint32_t ms) { return WideToOem(FormatMilliseconds(ms)); }

std::wstring FormatMillisecondSpan(std::uint32_t a, std::uint32_t b)
{
    // The order of a and b does not matter; taking the smaller from the larger keeps the unsigned
    // difference from wrapping.
    return FormatMilliseconds(a > b ? a - b : b - a);
}

std::string FormatMillisecondSpanA(std::uint32_t a, std::uint32_t b) { return WideToOem(FormatMillisecondSpan(a, b)); }

std::wstring FormatDuration(std::int32_t seconds, bool spaced)
{
    if (seconds < 0) return L"未知";
    const int h = seconds / 3600;
    const int m = (seconds / 60) % 60;
    const int s = seconds % 60;
    const wchar_t* sep = spaced ? L" : " : L":";
    // Tens and units are printed separately to get two digits: 3725 seconds gives "01:02:05". From
    // 100 hours on, h / 10 has two digits itself, so 360000 seconds gives "100:00:00".
    std::wstring out = FormatWString(L"%d%d", h / 10, h % 10);
    out += sep;
    out += FormatWString(L"%d%d", m / 10, m % 10);
    out += sep;
    out += FormatWString(L"%d%d", s / 10, s % 10);
    return out;
}

std::int64_t UtcStampNumberAt(TimeValue utc)
{
    std::tm tm{};
    if (!UtcOf(utc, tm)) return 0;
    // Packs the time into decimal digits, two per field from year to second: 2024-03-05 07:08:09
    // gives 240305070809. This needs 64 bits. The century is dropped, so the numbers sort by time
    // only within one century, and years ending in 00 to 09 lose leading zeros.
    return static_cast<std::int64_t>((tm.tm_year + 1900) % 100) * 10000000000LL +
           static_cast<std::int64_t>(tm.tm_mon + 1) * 100000000LL + static_cast<std::int64_t>(tm.tm_mday) * 1000000LL +
           static_cast<std::int64_t>(tm.tm_hour) * 10000LL + tm.tm_min * 100LL + tm.tm_sec;
}

std::int64_t UtcStampNumber() { return UtcStampNumberAt(Now()); }

std::wstring Utc8TimestampAt(TimeValue utc)
{
    std::tm tm{};
    // Shifts by 28800 seconds and then breaks the value down as UTC, so the process's time zone
    // plays no part: 20:00 UTC on 5 March becomes 04:00 on 6 March.
    if (!UtcOf(utc + 8 * 3600, tm)) return std::wstring();
    return FormatWString(L"%04d-%02d-%02d-%02d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                         tm.tm_min, tm.tm_sec);
}

std::wstring Utc8Timestamp() { return Utc8TimestampAt(Now()); }

std::wstring UtcDateTextAt(TimeValue utc)
{
    std::tm tm{};
    if (!UtcOf(utc, tm)) return std::wstring();
    return FormatWString(L"%04d / %02d / %02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::wstring UtcDateText() { return UtcDateTextAt(Now()); }

// ---------------------------------------------------------------- random

std::uint32_t RandomBelow(std::uint32_t n)
{
    // Guards the remainder below against division by zero. For other n the result lies from 0 to n
    // - 1.
    if (n == 0) return 0;
    std::uint32_t v = 0;
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked for or be interrupted by a signal; the loop then
    // asks for the rest.
    while (got < sizeof v) {
        const ssize_t r = getrandom(reinterpret_cast<char*>(&v) + got, sizeof v - got, 0);
        if (r > 0) got += static_cast<std::size_t>(r);
        else if (errno != EINTR) break;
    }
    return v % n;
}

std::wstring RandomAlnum(std::size_t count)
{
    std::wstring out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Picks the kind first and the character second, so each kind makes up about a third of
        // the text, and a given digit is more frequent than a given letter.
        switch (RandomBelow(3)) {
        case 0: out += static_cast<wchar_t>(L'A' + RandomBelow(26)); break;
        case 1: out += static_cast<wchar_t>(L'a' + RandomBelow(26)); break;
        default: out += static_cast<wchar_t>(L'0' + RandomBelow(10)); break;
        }
    }
    return out;
}

std::string RandomAlnumA(std::size_t count) { return WideToOem(RandomAlnum(count)); }

// ---------------------------------------------------------------- system

bool IsWow64() { return false; }

namespace {

// statvfs of path, or of its nearest existing folder when path does not exist yet.
int StatFileSystem(const std::wstring& path, struct statvfs& st)
{
    // Returns 0 or an errno value. For "/data/new/file" where only "/data" exists, it tries the
    // full path, then "/data/new", then "/data", so space can be checked before folders are
    // created.
    std::wstring full;
    GetFullPath(path, full);
    if (full.empty()) return ENAMETOOLONG;
    std::string p = WideToUtf8(full);
    for (;;) {
        if (statvfs(p.c_str(), &st) == 0) return 0;
        const int err = errno;
        // Only a missing part leads on to the parent; other errors, such as denied access, are
        // returned at once. The test for "/" ends the climb, as the root has no parent.
        if ((err != ENOENT && err != ENOTDIR) || p == "/") return err;
        const auto slash = p.find_last_of('/');
        if (slash == std::string::npos) return err;
        // For "/x" the part before the slash is empty, which is no valid path, so the root is
        // named outright.
        p = slash == 0 ? std::string("/") : p.substr(0, slash);
    }
}

} // namespace

bool GetDiskSpace(const std::wstring& path, std::uint64_t& freeToCaller, std::uint64_t& total, std::wstring& error)
{
    error.clear();
    // Both outputs are set before the first return, so they read 0 after any failure.
    freeToCaller = 0;
    total = 0;
    if (path.empty()) {
        error = FormatWString(L"Err:%s,路径非法,%s", L"GetDiskSpace", path.c_str());
        return false;
    }
    struct statvfs st{};
    const int err = StatFileSystem(path, st);
    if (err != 0) {
        error = FormatWString(L"Err:%s,无法获取磁盘容量,%s,%d", L"GetDiskSpace", path.c_str(), err);
        return false;
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast comes
    // before the multiplication so that it is done in 64 bits.
    freeToCaller = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    total = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
    return true;
}

bool DiskFreeRatio(const std::wstring& path, float& ratio, std::wstring& error)
{
    ratio = 0.0f;
    std::uint64_t freeBytes = 0, total = 0;
    if (!GetDiskSpace(path, freeBytes, total, error)) return false;
    // A share from 0 to 1, such as 0.25 for 25 GB free of 100 GB. A file system that reports no
    // blocks gives 0 and still counts as success.
    ratio = total ? static_cast<float>(static_cast<double>(freeBytes) / static_cast<double>(total)) : 0.0f;
    return true;
}

bool HasFreeSpace(const std::wstring& path, std::uint64_t bytes)
{
    std::uint64_t freeBytes = 0, total = 0;
    std::wstring error;
    // An error counts as too little space, even when bytes is 0.
    return GetDiskSpace(path, freeBytes, total, error) && freeBytes >= bytes;
}

std::uint64_t DiskFreeBytes(const std::wstring& path)
{
    if (path.empty()) return 0;
    struct statvfs st{};
    if (StatFileSystem(path, st) != 0) return 0;
    // f_bfree includes the blocks reserved for the superuser, so this can exceed what GetDiskSpace
    // reports as free. A result of 0 means either a full disk or an error.
    return static_cast<std::uint64_t>(st.f_bfree) * st.f_frsize;
}

bool InternetState(std::uint32_t* flags)
{
    if (flags) *flags = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
        // An interface may have no address, and ifa_addr is then null, so this test must come
        // before sa_family is read.
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
        if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING)) continue;
        const int family = a->ifa_addr->sa_family;
        // The first running interface with an IPv4 or IPv6 address decides and ends the loop. No
        // connection is tried, so true says nothing about a host being reachable.
        up = family == AF_INET || family == AF_INET6;
    }
    freeifaddrs(list);
    if (up && flags) *flags = kInternetConnectionLan;
    return up;
}

bool IsInternetConnected() { return InternetState(nullptr); }

bool FormatFileSize(std::int64_t bytes, std::wstring& out)
{
    if (bytes < 0) return false;
    static const wchar_t* const kUnits[] = {L"B", L"KB", L"MB", L"GB"};
    double x = static_cast<double>(bytes);
    int index = 0;
    // Stops at GB, so larger sizes stay in that unit: 2 TB is written "2048.00 GB".
    while (x >= 1024.0 && index < 3) {
        x *= 1.0 / 1024.0;
        ++index;
    }
    out = FormatWString(L"%.2f %s", x, kUnits[index]);
    // The result tells whether the size is at least 2 MB, not whether out was written: 1536 gives
    // "1.50 KB" and false, 3145728 gives "3.00 MB" and true. Only a negative size leaves out
    // untouched.
    return index == 3 || (index == 2 && x >= 2.0);
}
