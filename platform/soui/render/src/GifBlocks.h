#pragma once
// A walk over a GIF's block structure that reads what gdk-pixbuf does not hand out
// unchanged: how many images the file holds and the delay stored before each.
#include <cstddef>
#include <vector>

namespace SOUI::detail {

// True when p holds a GIF signature; delays then gets one entry per image descriptor,
// the delay (hundredths of a second) of the graphic control block before it, or 0.
// A file cut short keeps the images read so far.
bool ParseGifFrameDelays(const unsigned char* p, size_t n, std::vector<int>& delays);

}  // namespace SOUI::detail
