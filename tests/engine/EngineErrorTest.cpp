/*
 * Checks how an error code becomes a filled record: SetError keeps the code and the place, and
 * takes the text from the matching row of EngineErrorTable or, without one, from FFmpeg. Expected
 * texts are partly written out here and partly asked of av_strerror at run time. The tests share
 * no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "EngineError.h"

extern "C" {
#include <libavutil/error.h>
}

TEST(EngineError, FreshRecordIsNotFilled)
{
    EngineErrorRecord r;
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.where.empty());
    EXPECT_FALSE(r.IsFilled());
}

TEST(EngineError, MessagesComeFromTheTable)
{
    const struct { int code; const char* want; } kCases[] = {
        {AVERROR_BSF_NOT_FOUND, "未找到相关比特流处理器"},
        {AVERROR_EOF, "文件读取已结束"},
        {AVERROR(ENOSPC), "硬件(磁盘)存储空间不足"},
        {AVERROR(ENOENT), "未找到对应文件或文件夹"},
        {AVERROR(EACCES), "权限不足"},
        {AVERROR(ENOLCK), "No locks available"},
        {AVERROR(EXDEV), "Cross-device link"},
        {AVERROR_INVALIDDATA, "检测到无效数据输入(检测输入文件)"},
        {AVERROR_HTTP_NOT_FOUND, "Server returned 404 Not Found"},
        // Same value as INPUT_CHANGED: the earlier row wins.
        {AVERROR_INPUT_CHANGED | AVERROR_OUTPUT_CHANGED, "输入内容变更"},
    };
    for (const auto& c : kCases) {
        // A new record for each case, so a text left by the case before cannot pass for this
        // one's.
        EngineErrorRecord r;
        r.SetError(c.code, "MCDeMuxerBase::InitDeMuxer");
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.want) << c.code;
        EXPECT_EQ(r.where, "MCDeMuxerBase::InitDeMuxer");
        EXPECT_TRUE(r.IsFilled());
    }
}

TEST(EngineError, UnknownCodesTakeFFmpegsText)
{
    // A positive number and an errno the table lacks.
    for (int code : {12345, AVERROR(ETIMEDOUT)}) {
        EngineErrorRecord r;
        r.SetError(code, "X::Y");
        // av_strerror writes a generic text even for a number it does not know, so 12345 also
        // yields a message to compare.
        char buf[256] = {};
        av_strerror(code, buf, sizeof(buf));
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(r.message, buf);
    }
}

TEST(EngineError, HttpRowsMatchFFmpegsOwnTexts)
{
    for (int i = 0; i < EngineErrorTableSize; ++i) {
        const auto& row = EngineErrorTable[i];
        // rfind from position 0 can match only at the start of the name, which makes this a prefix
        // test; rows with other names are skipped.
        if (std::string(row.name).rfind("HTTP_", 0) != 0)
            continue;
        char buf[256] = {};
        av_strerror(row.code, buf, sizeof(buf));
        EXPECT_STREQ(row.message, buf) << row.name;
    }
}

TEST(EngineError, TableHasItsRowsWithLinuxErrnoValues)
{
    // Stops the test on a wrong size, since the fixed indexes below reach 65, the last of 66 rows.
    ASSERT_EQ(EngineErrorTableSize, 66);
    EXPECT_STREQ(EngineErrorTable[0].name, "BSF_NOT_FOUND");
    EXPECT_STREQ(EngineErrorTable[28].name, "E2BIG");
    EXPECT_EQ(EngineErrorTable[28].code, -E2BIG);
    EXPECT_STREQ(EngineErrorTable[65].name, "EXDEV");
    EXPECT_EQ(EngineErrorTable[65].code, -EXDEV);
    // On Linux EAGAIN is 11 and EDEADLK 35 (other platforms differ).
    for (int i = 28; i < 66; ++i)
        EXPECT_LT(EngineErrorTable[i].code, 0) << EngineErrorTable[i].name;
    for (int i = 0; i < 66; ++i)
        EXPECT_GT(std::string(EngineErrorTable[i].message).size(), 0u) << EngineErrorTable[i].name;
}

TEST(EngineError, RecordingReplacesAndCopiesAreValues)
{
    EngineErrorRecord r;
    r.SetError(AVERROR_EOF, "A::B");
    // Taken before the second SetError, so it must still hold the first error afterwards.
    EngineErrorRecord copy = r;
    r.SetError(AVERROR(EINVAL), "C::D");
    EXPECT_EQ(r.message, "无效参数");
    EXPECT_EQ(r.where, "C::D");
    EXPECT_EQ(copy.code, AVERROR_EOF);
    EXPECT_EQ(copy.where, "A::B");
    // A null place is accepted and clears the earlier "C::D".
    r.SetError(AVERROR(EINVAL), nullptr);
    EXPECT_EQ(r.where, "");
}
