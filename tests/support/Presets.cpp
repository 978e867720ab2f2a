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
    WriteOptions o = SmallVideoOptions();
    o.format = "swf";
    o.audioCodec = "libmp3lame";
    o.sampleRate = 22050;
    o.video.codec = "flv";
    return o;
}

}  // namespace bvtest
