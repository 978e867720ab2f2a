#pragma once
// What a window manager shows other clients of itself, without managing anything: its
// check window, the hints it supports (_NET_WORKAREA) and the work area.

namespace peer {

// Sets those up, says "wm ready" and keeps them until the process is ended.
int PretendWindowManager(long left, long top, long width, long height);

}  // namespace peer
