// An input-method context that only keeps the caret rectangle.
#include "WebKitCaret.h"

#include <webkit2/webkit2.h>

// The parent must stay the first member: GObject and the casts below treat a pointer to this
// struct as one to its parent.
struct WkeCaretContext {
    WebKitInputMethodContext parent;
    wkeRect caret;
};
struct WkeCaretContextClass {
    WebKitInputMethodContextClass parent;
};

// Defines wke_caret_context_get_type and expects the class_init and init functions below under
// exactly these names.
G_DEFINE_TYPE(WkeCaretContext, wke_caret_context, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

namespace {

void GetPreedit(WebKitInputMethodContext*, gchar** text, GList** underlines, guint* cursor)
{
    // Any out pointer may be null. The text is a heap copy because the caller frees it.
    if (text) *text = g_strdup("");
    if (underlines) *underlines = nullptr;
    if (cursor) *cursor = 0;
}

// FALSE says the key was not consumed, so WebKit goes on to treat it as an ordinary key.
gboolean FilterKey(WebKitInputMethodContext*, GdkEventKey*) { return FALSE; }

void NotifyCursorArea(WebKitInputMethodContext* context, int x, int y, int width, int height)
{
    reinterpret_cast<WkeCaretContext*>(context)->caret = wkeRect{x, y, width, height};
}

void Nothing(WebKitInputMethodContext*) {}

}  // namespace

static void wke_caret_context_class_init(WkeCaretContextClass* klass)
{
    auto* im = reinterpret_cast<WebKitInputMethodContextClass*>(klass);
    im->get_preedit = GetPreedit;
    im->filter_key_event = FilterKey;
    im->notify_cursor_area = NotifyCursorArea;
    im->notify_focus_in = Nothing;
    im->notify_focus_out = Nothing;
    im->reset = Nothing;
}

static void wke_caret_context_init(WkeCaretContext* self) { self->caret = wkeRect{0, 0, 0, 0}; }

namespace wke {

WebKitInputMethodContext* NewCaretContext()
{
    return WEBKIT_INPUT_METHOD_CONTEXT(g_object_new(wke_caret_context_get_type(), nullptr));
}

wkeRect CaretOf(WebKitInputMethodContext* context)
{
    // The cast is unchecked: context must come from NewCaretContext or be null.
    return context ? reinterpret_cast<WkeCaretContext*>(context)->caret : wkeRect{0, 0, 0, 0};
}

}  // namespace wke
