// The update check's version comparison and command line, and the usage event's record.
#include <gtest/gtest.h>

#include <json/json.h>

#include "TextUtil.h"
#include "UpdateCheck.h"
#include "UsageEvents.h"
#include "formats/FormatTable.h"
#include "jobs/FileList.h"
#include "options/FileArg.h"

// These tests call the service functions directly with fixed input, so no window, updater or
// network is involved. The version check and the argument builder are judged by their return
// values alone. The usage record takes a longer path: extension counts from a file list and the
// output settings go into one record, which is written as JSON and parsed again, so that the
// escaping is tested along with the values.
TEST(UpdateCheck, VersionsAreComparedAsTexts)
{
    // The product module's versions ("306" is 3.0.6) are compared character by
    // character, so "31" is newer than "306": 1 is above 0 in the second place.
    const struct {
        // A text that merely continues the other is the newer one: "3061" beats "306", while "30"
        // does not. Dotted versions follow the same rule, so "3.0.10" is not newer than "3.0.9":
        // the fifth characters are 1 and 9.
        const wchar_t* latest;
        const wchar_t* current;
        bool newer;
    } kCases[] = {
        {L"310", L"306", true},   {L"306", L"306", false}, {L"31", L"306", true},
        {L"", L"306", false},     {L"", L"", false},       {L"305", L"306", false},
        {L"3061", L"306", true},  {L"30", L"306", false},  {L"307", L"", true},
        {L"3.0.10", L"3.0.9", false}, {L"3.1", L"3.0.6", true},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(IsNewerVersion(c.latest, c.current), c.newer) << WideToUtf8(c.latest) << " " << WideToUtf8(c.current);
}

TEST(UpdateCheck, ArgumentsInKeyOrderAndQuotesCannotEscape)
{
    const auto args = BuildUpdaterArguments(L"/opt/b/brevindo", 4242, L"https://x/\"a", L"3.0.6");
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], L"/appfile=\"/opt/b/brevindo\"");
    EXPECT_EQ(args[1], L"/ppid=\"4242\"");
    // The quote inside the address is dropped, not escaped; left in, it would end the quoted value
    // early.
    EXPECT_EQ(args[2], L"/urlbasemain=\"https://x/a\"");
    EXPECT_EQ(args[3], L"/verinfo=\"3.0.6\"");
}

TEST(UsageEvents, RecordCountsFormatsAndEscapesTexts)
{
    CFileArg settings(L"/nonexistent/option_output.ini");
    settings.outputMode = 1;
    settings.audio.formatId = FindFormatByExtension(L"mp3").id;
    settings.audio.quality = 320000;
    settings.audio.sampleRate = 44100;
    settings.audio.audioCodec = L"a\"b\\c";
    CFileList list;
    list.SetMode(1);
    // A.MP3 and b.mp3 count together as mp3, because case is ignored. The last path has a dot only
    // in its folder name, so it counts under the empty extension.
    for (const wchar_t* p : {L"/m/A.MP3", L"/m/b.mp3", L"/m/c.flac", L"/m.d/noext"})
        list.AddFile(std::make_shared<CFileInfo>(p));
    CCodeData record = BuildTasksFinishedRecord(list.ExtensionCounts(), settings, 3, 1);
    const std::string json = record.ToJson();
    Json::Value v;
    std::string errors;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    ASSERT_TRUE(reader->parse(json.data(), json.data() + json.size(), &v, &errors)) << errors << json;
    EXPECT_EQ(v["type"].asString(), "process");
    const Json::Value& ext = v["ext_data"];
    EXPECT_EQ(ext["function_type"].asString(), "voice");
    EXPECT_EQ(ext["export_format"].asString(), "mp3");
    // The quality of 320000 is given in thousands with six decimals.
    EXPECT_EQ(ext["audio_bitrate"].asString(), "320.000000");
    EXPECT_EQ(ext["audio_sample_rate"].asString(), "44100Hz");
    EXPECT_EQ(ext["audio_coding"].asString(), "a\"b\\c");  // escaped, read back whole
    EXPECT_EQ(ext["format"]["mp3"].asString(), "2");
    EXPECT_EQ(ext["format"]["flac"].asString(), "1");
    EXPECT_EQ(ext["format"][""].asString(), "1");
    // The results are the 3 and 1 passed in above; they are not derived from the states of the
    // listed files.
    EXPECT_EQ(ext["result"]["success"].asString(), "3");
    EXPECT_EQ(ext["result"]["failures"].asString(), "1");
}
