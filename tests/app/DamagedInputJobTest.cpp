// A separation job on a file whose sound is damaged: the job fails with the
// engine's reason, and the output name it reserved is gone afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestEnv.h"
#include "DamagedMedia.h"
#include "MediaFixture.h"
#include "TextUtil.h"
#include "jobs/TaskAudioProcess.h"

using namespace bvtest;

namespace {

TEST(SeparationTask, ADamagedInputFailsWithTheReasonAndLeavesNoOutput)
{
    AppHome home;
    QuietFfmpegLog();
    std::string error;
    ASSERT_TRUE(WriteMedia(home.File("good.m4a"), ToneMix(2.0), {}, &error)) << error;
    ASSERT_TRUE(WriteM4aWithGarbledSound(home.File("good.m4a"), home.File("bad.m4a")));
    ASSERT_TRUE(WriteBytes(home.File("bad_out.mp3"), {}));  // the reserved name
    const std::vector<uint8_t> before = ReadBytes(home.File("bad.m4a"));
    std::vector<TaskStatus> reports;
    {
        CqTaskAudioProcess task;
        task.sourcePath = Utf8ToWide(home.File("bad.m4a"));
        task.outputPath = Utf8ToWide(home.File("bad_out.mp3"));
        task.statusCallback = [&](uint32_t, uint64_t, int64_t l) {
            reports.push_back(*reinterpret_cast<TaskStatus*>(l));
            return 0;
        };
        task.Run();
    }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].state, TaskStateFailed);
    EXPECT_EQ(reports[1].error, L"文件中的音频数据已损坏，无法解码出任何声音");
    EXPECT_FALSE(PathExists(home.File("bad_out.mp3")));
    EXPECT_EQ(ReadBytes(home.File("bad.m4a")), before);  // the source is never changed
}

}  // namespace
