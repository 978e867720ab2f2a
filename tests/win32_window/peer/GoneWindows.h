#pragma once
// Top-level windows of another X client (a second connection of the peer) that go
// between the back end's check that they are there and its request about them.
#include <string>

namespace peer {

// Maps a window of that client with the class and title; 0 when X fails.
unsigned long MapOtherClientWindow(const std::string& cls, const std::string& title);
// The window is destroyed right after the back end next reads its attributes.
void DestroyAfterNextCheck(unsigned long window);
// True when the window was destroyed that way since it was named.
bool DestroyedAfterCheck();
// A round trip on the back end's own connection: an X error it did not trap ends
// the process here at the latest.
void SyncBackend();

}  // namespace peer
