#pragma once
// Time texts in the program's fixed formats, random numbers and texts, and answers
// about the machine (word size, disk space, network).
//
//   Time      GetDateTime, GetLocalTimeValue, LocalTimeOf, MakeTime, FormatTimeTm,
//             FormatTimeValue, FormatLocalTime, FormatMilliseconds(A),
//             FormatMillisecondSpan(A), FormatDuration, UtcStampNumber, Utc8Timestamp,
//             UtcDateText
//   Random    RandomBelow, RandomAlnum(A)
//   System    IsWow64, GetDiskSpace, DiskFreeRatio, HasFreeSpace, DiskFreeBytes,
//             InternetState, IsInternetConnected, FormatFileSize
//
// Narrow ("A") forms are in the OEM code page, which is UTF-8 here. Every function is
// reentrant and may be called from any thread.
#include <cstdint>
#include <ctime>
#include <string>

using TimeValue = std::int64_t; // seconds since 1970-01-01 00:00:00 UTC

// ---- Time -------------------------------------------------------------------------------
// Local time now as "%Y%m%d#%H-%M-%S"; "Error,GetDateTime" when it cannot be computed.
std::wstring GetDateTime();
// The current time value; false when it cannot be converted to local time (with
// showError the reason is shown as "ErrorCode:%u" in a message box on the UI thread).
bool GetLocalTimeValue(TimeValue& out, bool showError);
bool LocalTimeOf(TimeValue value, std::tm& out);
// The value of a local date and time in standard time (month 0 counts as January);
// -1 when it cannot be represented.
TimeValue MakeTime(int year, int month, int day, int hour, int minute, int second);
// "%Y-%m-%d#%H-%M-%S".
std::wstring FormatTimeTm(const std::tm& tm);
// The local time of value as "%Y-%m-%d#%H-%M-%S"; empty when it cannot be converted.
std::wstring FormatTimeValue(TimeValue value);
// format filled with seven integers of the local time now: year, month, day, hour,
// minute, second, milliseconds.
std::wstring FormatLocalTime(const wchar_t* format);
// "hh-mm-ss.mmm" (hours not limited to 23).
std::wstring FormatMilliseconds(std::uint32_t ms);
std::string FormatMillisecondsA(std::uint32_t ms);
std::wstring FormatMillisecondSpan(std::uint32_t a, std::uint32_t b);
std::string FormatMillisecondSpanA(std::uint32_t a, std::uint32_t b);
// "hh : mm : ss" (spaced) or "hh:mm:ss"; "未知" for a negative count.
std::wstring FormatDuration(std::int32_t seconds, bool spaced);
// YYMMDDhhmmss of the UTC time now (or of utc).
std::int64_t UtcStampNumber();
std::int64_t UtcStampNumberAt(TimeValue utc);
// "%04d-%02d-%02d-%02d-%02d-%02d" of the UTC+8 time now (or of utc shifted by 8 hours).
std::wstring Utc8Timestamp();
std::wstring Utc8TimestampAt(TimeValue utc);
// "%04d / %02d / %02d" of the UTC date now (or of utc).
std::wstring UtcDateText();
std::wstring UtcDateTextAt(TimeValue utc);

// ---- Random -----------------------------------------------------------------------------
// A number from 0 to n - 1 drawn from the system's cryptographic generator; 0 for n = 0.
std::uint32_t RandomBelow(std::uint32_t n);
// count characters from A-Z, a-z and 0-9.
std::wstring RandomAlnum(std::size_t count);
std::string RandomAlnumA(std::size_t count);

// ---- System -----------------------------------------------------------------------------
// Whether this is a 32-bit process on a 64-bit system; the program is built for the
// system's own word size, so never.
bool IsWow64();
// Free bytes available to the caller and total bytes of the file system that holds
// path. A path that does not exist yet is answered for its nearest existing folder;
// a relative path is taken against the current folder. False, both figures 0 and an
// error text ("Err:GetDiskSpace,路径非法,..." for an empty path,
// "Err:GetDiskSpace,无法获取磁盘容量,<path>,<errno>" otherwise) on failure.
bool GetDiskSpace(const std::wstring& path, std::uint64_t& freeToCaller, std::uint64_t& total, std::wstring& error);
bool DiskFreeRatio(const std::wstring& path, float& ratio, std::wstring& error);
// True when GetDiskSpace succeeds and at least bytes are free for the caller.
bool HasFreeSpace(const std::wstring& path, std::uint64_t bytes);
// All free bytes of the file system (also those kept for the superuser); 0 on failure.
std::uint64_t DiskFreeBytes(const std::wstring& path);

// Connection flags reported by InternetState.
constexpr std::uint32_t kInternetConnectionLan = 0x02;
// True when a network interface other than loopback is up and has an address; no
// traffic is sent. flags (when given) receive kInternetConnectionLan then, else 0.
bool InternetState(std::uint32_t* flags = nullptr);
bool IsInternetConnected();

// "%.2f %s" with B, KB, MB or GB; true when the size is at least 2 MB. A negative
// size gives false and leaves out unchanged.
bool FormatFileSize(std::int64_t bytes, std::wstring& out);
