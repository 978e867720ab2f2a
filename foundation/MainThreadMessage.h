#pragma once
// Message boxes asked for on any thread, shown on the UI thread.
#include <string>

// Shows a message box with no owner window, the caption and an OK button on the UI
// thread: at once when called there; from another thread it is posted there and the
// caller goes on without waiting for the answer.
void ShowMessageOnMainThread(const std::wstring& text, const std::wstring& caption);
