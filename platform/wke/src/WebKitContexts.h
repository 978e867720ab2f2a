#pragma once
// Process-wide state of the WebKitGTK back end: the web contexts, one per pair of
// website-data paths (each context runs its own network process, so views with the
// same paths share one), and the page zoom of high-DPI support.
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace wke {

// The context for these paths (empty paths: nothing is kept on disk). Owned by this
// table until ReleaseWebKitContexts; null when a folder could not be made.
WebKitWebContext* WebContextFor(const std::string& cookieJar, const std::string& localStorage);
void ReleaseWebKitContexts();

// Creates the folders of path that are missing, each with mode 0700; folders that
// exist are left as they are. 0 or an errno value.
[[nodiscard]] int MakePrivateFolders(const std::string& path);

void EnableHighDpi();
// The zoom that pages get: the screen's scale with high-DPI support, else 1.
double PageZoom();

}  // namespace wke
