#pragma once
// Text helpers over the toolkit's windows: measuring a text in a window's font,
// shortening it to the window's client width, and switching off the context menus of
// edit boxes. They run on the UI thread.
#include <string>

#include "core/SGeometry.h"
#include "core/SString.h"

namespace SOUI {
class SWindow;
}

// Width and height of text in the window's font; (0, 0) for an empty text, a null
// window or when no render target can be made.
SOUI::CSize MeasureWindowText(SOUI::SWindow* wnd, const std::wstring& text);
// The text shortened with "..." to the window's client width (EllipsizeTextWith's
// rule); unchanged when nothing can measure it.
std::wstring EllipsizeText(SOUI::SWindow* wnd, const std::wstring& text);
// The path shortened in its middle to the window's client width, keeping the file name.
std::wstring CompactPathText(SOUI::SWindow* wnd, const std::wstring& path);
// Sets an edit's text and tooltip; when the edit has the focus its selection is put
// back afterwards (a selection from 0 to 0 becomes the whole new text).
void SetEditTextKeepSelection(SOUI::SWindow* edit, const std::wstring& text);
// Deletes the first item of a list box whose text equals text exactly; false when
// none does or the window is no list box.
bool RemoveListItemByText(SOUI::SWindow* list, const std::wstring& text);
// Subscribes every "edit" window in the tree below wnd (and wnd itself) to its
// context-menu event with a handler that cancels the menu.
void DisableEditContextMenus(SOUI::SWindow* wnd);
