// Output options, the effect chain and the settings file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "AppTestEnv.h"
#include "TextUtil.h"
#include "options/FileArg.h"
#include "options/OutputOptions.h"

namespace {

TEST(OutputOptions, Defaults)
{
    // The home must exist before the options, because the constructor works out the default folder
    // from it.
    AppHome home;
    OutputOptions o;
    EXPECT_EQ(o.formatId, 0);
    EXPECT_EQ(o.quality, 256000);
    // Here -1 marks a field nobody has set. It is no possible channel count, rate or size, so it
    // cannot be mistaken for a choice.
    EXPECT_EQ(o.channels, -1);
    EXPECT_EQ(o.sampleRate, -1);
    EXPECT_EQ(o.fps, -1);
    EXPECT_EQ(o.width, -1);
    EXPECT_EQ(o.height, -1);
    EXPECT_FALSE(o.customSize);
    EXPECT_TRUE(o.keepSourceFolder);
    EXPECT_TRUE(o.audioCodec.empty());
    EXPECT_EQ(o.effects.volume, 100);
    EXPECT_EQ(o.effects.noiseLevel, 3);
    EXPECT_EQ(o.effects.divideDuration, 10000);
    EXPECT_TRUE(o.effects.mixLoop);
    // No desktop folder in this home: the default folder lies in the home folder itself.
    EXPECT_EQ(o.customFolder, Utf8ToWide(home.Path()) + L"/Orvelle音频人声分离软件/");
}

TEST(OutputOptions, DefaultFolderOnTheDesktopWhenThereIsOne)
{
    AppHome home;
    // The folder has to be there before OutputOptions is constructed, as that is when the default
    // is chosen. Without it the path would fall back to the home folder, as in the test above.
    ASSERT_EQ(::mkdir(home.File("Desktop").c_str(), 0755), 0);
    EXPECT_EQ(OutputOptions().customFolder, Utf8ToWide(home.File("Desktop")) + L"/Orvelle音频人声分离软件/");
}

TEST(OutputOptions, OutputFolderBesideTheSourceOrCustom)
{
    bvtest::TempDir dir;
    OutputOptions o;
    // Neither the song nor its "music" folder is created here; only the path text matters.
    const std::wstring source = Utf8ToWide(dir.File("music/song.flac"));
    // Asking for the folder also creates it, along with the missing parent "music", so the call
    // changes the disk.
    EXPECT_EQ(o.GetOutputFolder(source), Utf8ToWide(dir.File("music/Orvelle音频人声分离软件/")));
    EXPECT_TRUE(PathExists(dir.File("music/Orvelle音频人声分离软件")));
    // Without a source there is no folder to sit beside, and the result is empty text.
    EXPECT_EQ(o.GetOutputFolder(L""), L"");

    o.keepSourceFolder = false;
    o.customFolder = Utf8ToWide(dir.File("out/deep/"));
    // With keepSourceFolder off the source path plays no part. The custom folder comes back
    // unchanged, trailing slash included, after both of its levels have been created.
    EXPECT_EQ(o.GetOutputFolder(L"/nowhere/x.wav"), o.customFolder);
    EXPECT_TRUE(PathExists(dir.File("out/deep")));
}

TEST(OutputOptions, CodecPreset)
{
    OutputOptions o;
    o.formatId = 5;
    // The m4a row answers with its own aac preset whatever this text asks for.
    o.audioCodec = L"libmp3lame";
    EXPECT_EQ(o.GetCodecPreset().name, L"aac");
    o.formatId = 60;
    o.audioCodec = L"";
    // For mp4 the codec text does decide: empty gives the preset with id 0, while "aac" gives the
    // named one.
    EXPECT_EQ(o.GetCodecPreset().id, 0);
    o.audioCodec = L"aac";
    EXPECT_EQ(o.GetCodecPreset().name, L"aac");
    o.formatId = 20;  // dsd: an input format without presets
    // The codec text is still "aac" here, but a row without presets has nothing to match, so the
    // result falls back to id 0.
    EXPECT_EQ(o.GetCodecPreset().id, 0);
}

TEST(OutputOptions, TimeStamp)
{
    std::string t = GetTimeStampText();
    // Eight characters, an underscore at index 8 and six more make 15. The assert also keeps the
    // index below in range.
    ASSERT_EQ(t.size(), 15u);
    EXPECT_EQ(t[8], '_');
}

// ---- Effect chain ------------------------------------------------------------------------------

float FloatArg(const EffectArg& e, const char* name)
{
    // A missing argument fails the check but does not stop the test; the -1 returned then cannot
    // pass for a real ratio.
    float v = -1;
    EXPECT_TRUE(e.arg->GetFloat(name, &v)) << name;
    return v;
}

TEST(EffectChain, VolumeThenSeparation)
{
    EffectSettings s;
    // 72 is 64 + 8, two bits, so the chain has two effects.
    s.flags = 72;
    s.separateType = 0;
    s.modelPath = L"/opt/程序/models/2stems";
    EffectArgList list = s.BuildEffectList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].type, QAE::AE_EFFECT_VOLUME);
    // The volume was left at its default of 100 percent, which becomes 100 / 100 = 1.0.
    EXPECT_FLOAT_EQ(FloatArg(list[0], "volume_ratio"), 1.0f);
    EXPECT_EQ(list[1].type, QAE::AE_EFFECT_SEPARATION);
    int type = -1;
    ASSERT_TRUE(list[1].arg->GetInt("spleeter_type", &type));
    EXPECT_EQ(type, 0);
    const char* path = nullptr;
    ASSERT_TRUE(list[1].arg->GetString("spleeter_model_path", &path));
    // The wide model path reaches the engine as UTF-8, so non-ASCII folders must survive the
    // conversion.
    EXPECT_STREQ(path, "/opt/程序/models/2stems");
}

TEST(EffectChain, BitsChooseEffectsInChainOrder)
{
    EffectSettings s;
    s.flags = 0;
    EXPECT_TRUE(s.BuildEffectList().empty());
    // All eight low bits are set, but 0x10 and 0x20 have no effect behind them, which leaves six
    // entries.
    s.flags = 0xFF;
    s.tempo = 150;
    s.pitch = 80;
    EffectArgList all = s.BuildEffectList();
    ASSERT_EQ(all.size(), 6u);
    // The chain order is fixed by BuildEffectList. Tempo and pitch are two entries of the same
    // type, told apart only by the argument each carries: 150 gives st_tempo 1.5 and 80 gives
    // st_pitch 0.8.
    const QAE::AEEffectType order[] = {QAE::AE_EFFECT_TEMPO_PITCH, QAE::AE_EFFECT_TEMPO_PITCH, QAE::AE_EFFECT_VOLUME,
                                       QAE::AE_EFFECT_SPEED, QAE::AE_EFFECT_NOISE_SUPPRESSION,
                                       QAE::AE_EFFECT_SEPARATION};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(all[i].type, order[i]) << i;
    EXPECT_FLOAT_EQ(FloatArg(all[0], "st_tempo"), 1.5f);
    EXPECT_FLOAT_EQ(FloatArg(all[1], "st_pitch"), 0.8f);
    int level = -1;
    ASSERT_TRUE(all[4].arg->GetInt("webrtc_ns_level", &level));
    EXPECT_EQ(level, 3);
    s.flags = 0x100 | 0x10 | 0x20;  // bits without an effect
    EXPECT_TRUE(s.BuildEffectList().empty());
}

TEST(EffectChain, VolumePercentBecomesRatio)
{
    EffectSettings s;
    s.flags = EffectVolume;
    // Only the first pair spells out its type; the others take it from there, so it must stay
    // first in that form.
    for (auto [percent, ratio] : {std::pair{1, 0.01f}, {200, 2.0f}, {100, 1.0f}}) {
        s.volume = percent;
        EffectArgList list = s.BuildEffectList();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_FLOAT_EQ(FloatArg(list[0], "volume_ratio"), ratio);
    }
}

TEST(EffectChain, CopiesOwnTheirArguments)
{
    EffectSettings s;
    s.flags = 72;
    EffectArgList list = s.BuildEffectList();
    EffectArgList copy = list;
    ASSERT_EQ(copy.size(), 2u);
    // Different pointers show that the copy made its own argument objects. Clearing the original
    // list then destroys the first set, and reading from the copy afterwards must still work.
    EXPECT_NE(copy[0].arg, list[0].arg);
    list.clear();
    EXPECT_FLOAT_EQ(FloatArg(copy[0], "volume_ratio"), 1.0f);
}

// ---- Settings file -----------------------------------------------------------------------------

std::u16string ReadUtf16(const std::string& path)
{
    std::vector<uint8_t> b = bvtest::ReadBytes(path);
    std::u16string s;
    // Joins two bytes with the low one first: 5B 00 becomes 0x005B, "[". An odd last byte is
    // dropped, and the byte-order mark stays in the result as its first character.
    for (size_t i = 0; i + 1 < b.size(); i += 2) s.push_back(char16_t(b[i] | b[i + 1] << 8));
    return s;
}

// ASSERT needs a void function, and a failure leaves only this helper, so the calling test would
// carry on without its file.
void WriteUtf16(const std::string& path, const std::string& utf8)
{
    std::u16string text = WideToUtf16(Utf8ToWide(utf8));
    // The text starts with the little-endian byte-order mark, and each unit follows with its low
    // byte first, matching ReadUtf16.
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    for (char16_t c : text) {
        bytes.push_back(uint8_t(c & 0xFF));
        bytes.push_back(uint8_t(c >> 8));
    }
    ASSERT_TRUE(bvtest::WriteBytes(path, bytes));
}

TEST(SettingsFile, NewFileIsCreatedAndFilledAtShutdown)
{
    AppHome home;
    const std::string path = home.AppData() + "option_output.ini";
    {
        // The inner scope is essential: the values are written when this object is destroyed, so
        // the file can only be read after the closing brace.
        CFileArg settings;
        EXPECT_EQ(settings.outputMode, 2);
        EXPECT_EQ(settings.audio.formatId, 0);
        EXPECT_EQ(settings.video.formatId, 60);
        EXPECT_EQ(settings.video.quality, -1);
        EXPECT_EQ(settings.audio.effects.flags, 72);
        EXPECT_EQ(settings.video.effects.separateType, 1);
        EXPECT_EQ(settings.audio.effects.modelPath, settings.video.effects.modelPath);
        EXPECT_NE(settings.audio.effects.modelPath.find(L"models/2stems"), std::wstring::npos);
        std::vector<uint8_t> bom = bvtest::ReadBytes(path);
        ASSERT_EQ(bom.size(), 2u);  // just the UTF-16LE byte-order mark until shutdown
        EXPECT_EQ(bom[0], 0xFF);
        EXPECT_EQ(bom[1], 0xFE);
    }
    std::u16string text = ReadUtf16(path);
    std::wstring wide = Utf16ToWide(text);
    size_t main = wide.find(L"[Main]"), audio = wide.find(L"[Audio]"), video = wide.find(L"[Video]");
    ASSERT_NE(main, std::wstring::npos);
    ASSERT_NE(audio, std::wstring::npos);
    ASSERT_NE(video, std::wstring::npos);
    // Section order matters to the count below, which takes the Audio section to be everything
    // between its heading and that of Video.
    EXPECT_LT(main, audio);
    EXPECT_LT(audio, video);
    size_t keys = 0;
    // Counts equals signs as keys. It holds only while no value in the section contains one, and
    // the expected 29 must change whenever a key is added or removed.
    for (size_t at = wide.find(L"=", audio); at != std::wstring::npos && at < video; at = wide.find(L"=", at + 1)) ++keys;
    EXPECT_EQ(keys, 29u);
}

TEST(SettingsFile, RoundTrip)
{
    AppHome home;
    {
        // This object has to be destroyed before the second one is constructed, since its
        // destructor writes what the second reads.
        CFileArg s;
        s.outputMode = 4;
        s.audio.formatId = 3;
        s.audio.quality = 6000;
        s.audio.channels = 1;
        s.audio.sampleRate = 48000;
        s.audio.keepSourceFolder = false;
        s.audio.customFolder = L"/srv/输出/";
        s.audio.effects.volume = 150;
        s.audio.effects.separateType = 0;
        s.video.formatId = 58;
        s.video.audioCodec = L"libmp3lame";
        s.video.width = 1280;
        s.video.height = 720;
        s.video.fps = 30;
        s.video.customSize = true;
        s.video.effects.flags = 0xFF;
    }
    CFileArg s;
    EXPECT_EQ(s.outputMode, 4);
    // Comparing addresses shows that mode 4 selects the video options and that the caller gets the
    // member itself, so changes made through it are kept.
    EXPECT_EQ(&s.GetCurrentOptions(), &s.video);
    EXPECT_EQ(s.audio.formatId, 3);
    EXPECT_EQ(s.audio.quality, 6000);
    EXPECT_EQ(s.audio.channels, 1);
    EXPECT_EQ(s.audio.sampleRate, 48000);
    EXPECT_FALSE(s.audio.keepSourceFolder);
    EXPECT_EQ(s.audio.customFolder, L"/srv/输出/");
    EXPECT_EQ(s.audio.effects.volume, 150);
    EXPECT_EQ(s.audio.effects.separateType, 0);
    EXPECT_EQ(s.video.formatId, 58);
    EXPECT_EQ(s.video.audioCodec, L"libmp3lame");
    EXPECT_EQ(s.video.width, 1280);
    EXPECT_EQ(s.video.height, 720);
    EXPECT_EQ(s.video.fps, 30);
    EXPECT_TRUE(s.video.customSize);
    EXPECT_EQ(s.video.effects.flags, 72);  // the effect bits are never read back
}

TEST(SettingsFile, FlvInTheVideoSectionBecomesMp4)
{
    AppHome home;
    ::mkdir(home.File("data").c_str(), 0700);
    ::mkdir(home.AppData().c_str(), 0700);
    // The file must be in place before CFileArg is constructed, because the constructor reads it.
    WriteUtf16(home.AppData() + "option_output.ini",
               "[Video]\r\noutput_fmt=57\r\noutput_audio_codec=aac\r\noutput_quality=128000\r\noutput_fps=25\r\n"
               "output_custom_resolution=1\r\n[Audio]\r\noutput_fmt=57\r\n");
    CFileArg s;
    // Replacing flv by mp4 also resets the settings that went with it: the aac codec, the 128000
    // quality and the 25 fps all return to their defaults. The custom size flag is kept.
    EXPECT_EQ(s.video.formatId, 60);
    EXPECT_TRUE(s.video.audioCodec.empty());
    EXPECT_EQ(s.video.quality, -1);
    EXPECT_EQ(s.video.fps, -1);
    EXPECT_TRUE(s.video.customSize);
    EXPECT_EQ(s.audio.formatId, 0);  // flv is no audio output: the default stays
}

TEST(SettingsFile, EveryBadValueFallsBackToItsDefault)
{
    AppHome home;
    ::mkdir(home.File("data").c_str(), 0700);
    ::mkdir(home.AppData().c_str(), 0700);
    const std::string longText(300, 'x');
    // Some values are wrong only for their section: 60 is a real format but a video one, so Audio
    // refuses it, and 3 is an audio one, so Video refuses it. The others lie outside their range
    // or, like the relative folder, have the wrong form.
    WriteUtf16(home.AppData() + "option_output.ini",
               "[Main]\r\noutput_mdl=7\r\n"
               "[Audio]\r\noutput_fmt=60\r\noutput_chnl=9\r\noutput_samplerate=-5\r\noutput_quality=-2\r\n"
               "output_dir_name=relative/folder\r\noutput_audio_codec=rm -rf\r\noutput_width=0\r\n"
               "output_height=99999\r\noutput_fps=1000\r\nfilter_volume=20000\r\nfilter_speed=0\r\n"
               "filter_tempo=5000\r\nfilter_ptich=-1\r\nfilter_noise_supress_level=4\r\n"
               "filter_seperate_type=2\r\nfilter_mix_file=" + longText + "\r\noutput_file_name=" + longText + "\r\n"
               "[Video]\r\noutput_fmt=3\r\noutput_dir_name=\r\noutput_original_dir=abc\r\n");
    CFileArg s;
    // Built in the same home as the settings, so its folder is the one a refused or empty path
    // must fall back to.
    OutputOptions defaults;
    EXPECT_EQ(s.outputMode, 2);
    EXPECT_EQ(s.audio.formatId, 0);
    EXPECT_EQ(s.audio.channels, -1);
    EXPECT_EQ(s.audio.sampleRate, -1);
    EXPECT_EQ(s.audio.quality, 256000);
    EXPECT_EQ(s.audio.customFolder, defaults.customFolder);
    EXPECT_TRUE(s.audio.audioCodec.empty());
    EXPECT_EQ(s.audio.width, -1);
    EXPECT_EQ(s.audio.height, -1);
    EXPECT_EQ(s.audio.fps, -1);
    EXPECT_EQ(s.audio.effects.volume, 100);
    EXPECT_EQ(s.audio.effects.speed, 100);
    EXPECT_EQ(s.audio.effects.tempo, 100);
    EXPECT_EQ(s.audio.effects.pitch, 100);
    EXPECT_EQ(s.audio.effects.noiseLevel, 3);
    EXPECT_EQ(s.audio.effects.separateType, 1);
    // Long texts are taken whole: the store never cuts them.
    EXPECT_EQ(s.audio.effects.mixFile, Utf8ToWide(longText));
    EXPECT_EQ(s.audio.fileName, Utf8ToWide(longText));
    EXPECT_EQ(s.video.formatId, 60);
    EXPECT_EQ(s.video.customFolder, defaults.customFolder);  // an empty text keeps the default
    // The default is true, so this value really changes and does not fall back.
    EXPECT_FALSE(s.video.keepSourceFolder);                  // no leading number reads as 0
}

TEST(SettingsFile, NoDataFolderMeansDefaultsAndNoFile)
{
    // No folder can be created under /proc, and a relative XDG_DATA_HOME is not valid, so neither
    // place can hold the file. Construction and the destructor's save at the end of the test both
    // have to cope with that.
    ScopedEnv home("HOME", "/proc/nonexistent");
    ScopedEnv data("XDG_DATA_HOME", "relative");
    CFileArg s;
    EXPECT_EQ(s.outputMode, 2);
    EXPECT_EQ(s.video.formatId, 60);
}

}  // namespace
