/*
 * Ready-made write options and a test tone; fields a function does not set keep their type's
 * defaults.
 */
#include "MediaFixture.h"

namespace bvtest {

WriteOptions SmallVideoOptions()
{
    WriteOptions o;
    o.withVideo = true;
    o.video.width = 64;
    o.video.height = 48;
    return o;
}

WriteOptions SwfOptions()
{
    // Starts from the small preset, so the picture stays 64 by 48. SWF takes MP3 sound only at
    // certain rates, 22050 Hz among them.
    WriteOptions o = SmallVideoOptions();
    o.format = "swf";
    o.audioCodec = "libmp3lame";
    o.sampleRate = 22050;
    o.video.codec = "flv";
    return o;
}

WriteOptions VideoOptions(int width, int height, int fps)
{
    WriteOptions o;
    o.withVideo = true;
    o.video.width = width;
    o.video.height = height;
    o.video.fps = fps;
    return o;
}

Mix ToneMix(double seconds, int channels, int sampleRate)
{
    Mix mix;
    mix.channels = channels;
    mix.sampleRate = sampleRate;
    mix.Add(Sine(440).LevelDb(-12).For(seconds));
    return mix;
}

}  // namespace bvtest
