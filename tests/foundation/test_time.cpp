// Time texts, random numbers and the system-information helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <regex>
#include <string>

#include "HttpTestServer.h"
#include "TempDir.h"
#include "TextUtil.h"
#include "TimeUtil.h"

namespace {

// Runs the body with the local time zone fixed, and puts the old one back.
class FixedZone {
public:
    explicit FixedZone(const char* tz)
    {
        // The value is copied because setenv may invalidate the pointer from getenv. m_had tells
        // an unset TZ from one set to an empty text, so the destructor can restore either state.
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", tz, 1);
        // The C library caches the zone, and tzset makes it read TZ again. The destructor needs
        // the same call after restoring.
        tzset();
    }
    // Runs also when a failed ASSERT leaves the test early, so the zone does not leak into later
    // tests.
    ~FixedZone()
    {
        if (m_had) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

// Builds expected times without the helpers under test. timegm reads the fields as UTC whatever TZ
// says; the year counts from 1900 and the month from 0.
TimeValue Utc(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return static_cast<TimeValue>(timegm(&tm));
}

bool Matches(const std::wstring& text, const char* pattern)
{
    // regex_match must cover the whole text, so extra characters before or after the pattern fail
    // too.
    return std::regex_match(WideToUtf8(text), std::regex(pattern));
}

} // namespace

TEST(TimeText, MillisecondsTable)
{
    // 3723004 ms is 3600000 + 2 * 60000 + 3 * 1000 + 4, hence 01-02-03.004. Hours do not wrap at
    // 24 and may take three digits, as the 100-hour row shows.
    const struct {
        std::uint32_t ms;
        const wchar_t* want;
    } kCases[] = {
        {3723004u, L"01-02-03.004"}, {0u, L"00-00-00.000"}, {360000000u, L"100-00-00.000"}, {59999u, L"00-00-59.999"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(FormatMilliseconds(c.ms), c.want) << c.ms;
        EXPECT_EQ(FormatMillisecondsA(c.ms), WideToUtf8(c.want)) << c.ms;
    }
    // The difference is 4722004 ms: 1 h, 18 min, 42 s and 4 ms. Swapping the ends gives the same
    // text, so the span has no sign.
    EXPECT_EQ(FormatMillisecondSpan(1000, 4723004), L"01-18-42.004");
    EXPECT_EQ(FormatMillisecondSpan(4723004, 1000), FormatMillisecondSpan(1000, 4723004));
    EXPECT_EQ(FormatMillisecondSpanA(5, 5), "00-00-00.000");
}

TEST(TimeText, DurationTable)
{
    // A negative duration gives a fixed word in place of a time. Zero is a real duration and is
    // formatted.
    const struct {
        std::int32_t seconds;
        bool spaced;
        const wchar_t* want;
    } kCases[] = {
        {3725, true, L"01 : 02 : 05"}, {3725, false, L"01:02:05"}, {-1, false, L"未知"},
        {360000, false, L"100:00:00"}, {0, true, L"00 : 00 : 00"}, {59, false, L"00:00:59"},
    };
    for (const auto& c : kCases) EXPECT_EQ(FormatDuration(c.seconds, c.spaced), c.want) << c.seconds;
}

TEST(TimeText, UtcStampsAtFixedTimes)
{
    const TimeValue newYearsEve = Utc(2024, 12, 31, 23, 30, 0);
    // The digits are two each for year, month, day, hour, minute and second. As the result is a
    // number, the 2009 case below loses its leading zero and has eleven digits.
    EXPECT_EQ(UtcStampNumberAt(newYearsEve), 241231233000LL);
    // Eight hours after 23:30 is 07:30 the next day, which here also moves the month and the year.
    EXPECT_EQ(Utc8TimestampAt(newYearsEve), L"2025-01-01-07-30-00");
    EXPECT_EQ(UtcDateTextAt(newYearsEve), L"2024 / 12 / 31");
    EXPECT_EQ(Utc8TimestampAt(Utc(2023, 6, 9, 16, 0, 0)), L"2023-06-10-00-00-00");
    EXPECT_EQ(UtcStampNumberAt(Utc(2009, 2, 3, 4, 5, 6)), 90203040506LL);
    EXPECT_TRUE(Matches(Utc8Timestamp(), R"(\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2})"));
    EXPECT_TRUE(Matches(UtcDateText(), R"(\d{4} / \d{2} / \d{2})"));
    EXPECT_GT(UtcStampNumber(), 240000000000LL);
}

TEST(TimeText, LocalTimesInAFixedZone)
{
    FixedZone zone("CST-8"); // POSIX form: needs no zone database
    const TimeValue t = MakeTime(2024, 3, 5, 6, 7, 8);
    // The POSIX sign is reversed: CST-8 lies eight hours east of UTC, so 06:07:08 local is
    // 22:07:08 UTC on the day before.
    EXPECT_EQ(t, Utc(2024, 3, 4, 22, 7, 8));
    EXPECT_EQ(FormatTimeValue(t), L"2024-03-05#06-07-08");
    // Month 0 is taken as January instead of rolling back to December.
    EXPECT_EQ(MakeTime(2024, 0, 5, 6, 7, 8), MakeTime(2024, 1, 5, 6, 7, 8));
    std::tm tm{};
    ASSERT_TRUE(LocalTimeOf(t, tm));
    EXPECT_EQ(FormatTimeTm(tm), L"2024-03-05#06-07-08");
    TimeValue now = 0;
    ASSERT_TRUE(GetLocalTimeValue(now, false));
    EXPECT_GT(now, t);
    EXPECT_TRUE(Matches(GetDateTime(), R"(\d{8}#\d{2}-\d{2}-\d{2})"));
    EXPECT_TRUE(Matches(FormatLocalTime(L"%04d-%02d-%02d %02d:%02d:%02d.%03d"),
                        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})"));
    EXPECT_EQ(FormatLocalTime(nullptr), L"");
}

TEST(Random, BelowStaysInRange)
{
    // A bound of 0 has no value below it; the answer is 0.
    EXPECT_EQ(RandomBelow(0), 0u);
    EXPECT_EQ(RandomBelow(1), 0u);
    bool seen[7] = {};
    for (int i = 0; i < 2000; ++i) {
        const auto v = RandomBelow(7);
        // Must be an ASSERT, since v indexes seen on the next line and a value past 6 would write
        // outside the array.
        ASSERT_LT(v, 7u);
        seen[v] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
}

TEST(Random, AlnumTexts)
{
    EXPECT_EQ(RandomAlnum(0), L"");
    // The length makes the check for all three character classes dependable: with evenly drawn
    // characters, 600 without a single digit is practically impossible.
    const std::wstring t = RandomAlnum(600);
    ASSERT_EQ(t.size(), 600u);
    bool upper = false, lower = false, digit = false;
    for (wchar_t c : t) {
        upper |= c >= L'A' && c <= L'Z';
        lower |= c >= L'a' && c <= L'z';
        digit |= c >= L'0' && c <= L'9';
        ASSERT_TRUE((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')) << int(c);
    }
    EXPECT_TRUE(upper && lower && digit);
    EXPECT_EQ(RandomAlnumA(12).size(), 12u);
    EXPECT_NE(RandomAlnum(32), RandomAlnum(32));
}

TEST(SystemInfo, DiskSpaceOfFoldersAndMissingPaths)
{
    bvtest::TempDir dir;
    std::uint64_t freeBytes = 0, total = 0;
    // Starts non-empty to prove that success clears an old message.
    std::wstring err = L"old";
    ASSERT_TRUE(GetDiskSpace(Utf8ToWide(dir.path()), freeBytes, total, err)) << WideToUtf8(err);
    EXPECT_TRUE(err.empty());
    EXPECT_GT(total, 0u);
    EXPECT_LE(freeBytes, total);
    // A file that does not exist yet is answered for its folder's file system.
    std::uint64_t free2 = 0, total2 = 0;
    ASSERT_TRUE(GetDiskSpace(Utf8ToWide(dir / "not/yet/there.bin"), free2, total2, err));
    // Compares the total, not the free bytes, because other processes may change the free space
    // between the two calls.
    EXPECT_EQ(total2, total);
    EXPECT_TRUE(HasFreeSpace(Utf8ToWide(dir.path()), 1));
    EXPECT_FALSE(HasFreeSpace(Utf8ToWide(dir.path()), std::numeric_limits<std::uint64_t>::max()));
    EXPECT_GE(DiskFreeBytes(Utf8ToWide(dir.path())), freeBytes);
    // Starts outside the valid range, so a call that returns true without writing the ratio fails
    // below.
    float ratio = -1.0f;
    ASSERT_TRUE(DiskFreeRatio(Utf8ToWide(dir.path()), ratio, err));
    EXPECT_GE(ratio, 0.0f);
    EXPECT_LE(ratio, 1.0f);
}

TEST(SystemInfo, DiskSpaceFailures)
{
    // Non-zero start values show that a failed call resets both outputs to 0.
    std::uint64_t freeBytes = 7, total = 7;
    std::wstring err;
    EXPECT_FALSE(GetDiskSpace(L"", freeBytes, total, err));
    EXPECT_EQ(err, L"Err:GetDiskSpace,路径非法,");
    EXPECT_EQ(freeBytes, 0u);
    EXPECT_EQ(total, 0u);
    // A 300-character name exceeds the usual limit of 255 for one path component, so the query
    // fails on the name itself.
    const std::wstring tooLong = L"/tmp/" + std::wstring(300, L'x') + L"/f";
    EXPECT_FALSE(GetDiskSpace(tooLong, freeBytes, total, err));
    // rfind with position 0 can match only at the start, so this tests the prefix; the rest of the
    // message is left open.
    EXPECT_EQ(err.rfind(L"Err:GetDiskSpace,无法获取磁盘容量,/tmp/", 0), 0u) << WideToUtf8(err);
    float ratio = 5.0f;
    EXPECT_FALSE(DiskFreeRatio(L"", ratio, err));
    EXPECT_EQ(ratio, 0.0f);
    // Even a need of 0 bytes is refused when the path cannot be queried.
    EXPECT_FALSE(HasFreeSpace(L"", 0));
    EXPECT_EQ(DiskFreeBytes(L""), 0u);
}

TEST(SystemInfo, FileSizeTexts)
{
    // Units step by 1024 and stop at GB, so a terabyte reads 1024.00 GB. The returned flag does
    // not follow the unit: 1.50 MB gives false and 2.00 MB true.
    const struct {
        std::int64_t bytes;
        const wchar_t* text;
        bool big;
    } kCases[] = {
        {1023, L"1023.00 B", false},
        {1024, L"1.00 KB", false},
        {2LL * 1024 * 1024, L"2.00 MB", true},
        {1536LL * 1024, L"1.50 MB", false},
        {1024LL * 1024 * 1024 * 1024, L"1024.00 GB", true},
        {3LL * 1024 * 1024 * 1024, L"3.00 GB", true},
    };
    for (const auto& c : kCases) {
        std::wstring out;
        EXPECT_EQ(FormatFileSize(c.bytes, out), c.big) << c.bytes;
        EXPECT_EQ(out, c.text) << c.bytes;
    }
    std::wstring keep = L"keep";
    // A negative size is refused and the output text stays untouched.
    EXPECT_FALSE(FormatFileSize(-1, keep));
    EXPECT_EQ(keep, L"keep");
}

TEST(SystemInfo, InternetFlagsFollowTheAnswer)
{
    // Prefilled so that the call must write the flags in both cases. The test compares them with
    // the returned answer and therefore works with or without a network.
    std::uint32_t flags = 0xFFFF;
    const bool up = InternetState(&flags);
    EXPECT_EQ(flags, up ? kInternetConnectionLan : 0u);
    EXPECT_EQ(IsInternetConnected(), up);
}
