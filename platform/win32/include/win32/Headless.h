#pragma once
// Test controls of the headless back end: the virtual clock, monitors, scripted
// input, drops and file-chooser answers, message pumping and saving a window's
// pixels as PNG. Calls are valid only on the headless back end (IsHeadless()).
#include <functional>
#include <string>
#include <vector>
#include "win32/Backend.h"
#include "win32/FileDialog.h"

namespace bv::headless {

bool IsHeadless();

// The clock that timers, hover and double clicks run on. It starts at 10000 ms and
// moves only here; advancing wakes every loop so due timers fire.
void AdvanceClock(unsigned ms);
std::uint64_t Now();

// The monitors (default: one 1920 x 1080 at 96 DPI, work area 1920 x 1040).
void SetMonitors(const std::vector<bv::win32::MonitorDesc>& monitors);
// Whether a compositor runs (default: yes). Layered windows created while none runs
// are opaque, as on an X server without one (see IsWindowTranslucent).
void SetCompositing(bool on);

// Runs every message that is ready on the calling thread (TranslateMessage and
// DispatchMessageW), without waiting. Returns how many ran. A WM_QUIT is left queued.
int Pump();

// Scripted input in screen coordinates. Messages are queued to the owning thread;
// call Pump (or run the loop) to deliver them.
enum class Button { Left, Right, Middle };
void MouseMove(POINT screen);
void MouseDown(Button b, POINT screen);
void MouseUp(Button b, POINT screen);
void Click(Button b, POINT screen);  // down and up at the same point
void Wheel(int delta, POINT screen);
void KeyDown(UINT vk, wchar_t ch = 0);  // ch: the character the key types, 0 for none
void KeyUp(UINT vk);
void TypeText(const std::wstring& text);  // committed input-method text: WM_CHAR each

// Drags of files: enter, move and leave or drop, at screen points. They call the
// drop targets directly on the calling thread (the UI thread). Return the effect the
// target under the pointer answered (DROPEFFECT_*), or 0 where no target is.
DWORD DragEnter(const std::vector<std::wstring>& paths, POINT screen, DWORD keyState = 0);
DWORD DragOver(POINT screen, DWORD keyState = 0);
void DragLeave();
DWORD Drop(POINT screen, DWORD keyState = 0);

// Answers of the file chooser: called with each request; returns as RunFileDialog.
// Without a script the chooser answers -1.
using FileDialogScript = std::function<int(const FileDialogRequest&, std::vector<std::wstring>*)>;
void SetFileDialogScript(FileDialogScript script);

// Answers of MessageBoxW: called with each box; returns the ID* to answer. Without a
// script the default button answers (MB_DEFBUTTON1/2/3 of the type's buttons).
using MessageBoxScript = std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>;
void SetMessageBoxScript(MessageBoxScript script);

// What the back end was last told about a window.
bool TaskbarEntry(HWND hwnd);  // true unless the window's task-bar entry was removed
int CursorShape(HWND hwnd);  // IDC_* number
RECT ImeRect(HWND hwnd);     // client coordinates of the input method's caret
int PresentCount(HWND hwnd); // how many times painted pixels were handed over
// A pixel (client coordinates, 0xAARRGGBB premultiplied) of what the screen shows of the
// window: only the parts a paint handed over (EndPaint) change it, as on a real screen.
// 0 outside the window or before anything was shown.
std::uint32_t ShownPixel(HWND hwnd, int x, int y);
int ActivateCount(HWND hwnd);  // how many times the window system was asked to activate it
int MoveDragCount(HWND hwnd);   // how many window-manager move drags were started
int LastResizeEdge(HWND hwnd);  // the HT* edge of the last resize drag started, 0 for none

// Saves the window's surface (client area, device pixels) as PNG. false on failure.
bool SavePng(HWND hwnd, const std::string& path);

}  // namespace bv::headless
