#pragma once
// Covers an area of the screen with a window of the test's own for a moment, as another
// program's window passing over would: the windows below must then show their picture
// again from what they have painted. Xlib only; part of bv_realprogram.
#include "XClient.h"

namespace bvtest {

// Maps an override-redirect window over area (root coordinates), waits until it is
// mapped, and destroys it; false when the display does not take it.
bool CoverAndUncover(Display* display, const XRect& area);

}  // namespace bvtest
