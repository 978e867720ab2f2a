#pragma once
// The view's input-method context. The page composes no text through it (committed
// text arrives as typed characters); it exists to learn where the page's text caret
// is, which WebKit tells only the input method.
#include "wke/wke.h"

typedef struct _WebKitInputMethodContext WebKitInputMethodContext;

namespace wke {

// A new context (one reference, for the caller).
WebKitInputMethodContext* NewCaretContext();
// The caret as the page last reported it, in view pixels; zero before any.
wkeRect CaretOf(WebKitInputMethodContext* context);

}  // namespace wke
