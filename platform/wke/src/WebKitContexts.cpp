// Web contexts by website-data paths, private folders, and the page zoom.
#include "WebKitContexts.h"

#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

namespace wke {

namespace {

// Each entry holds one reference, which ReleaseWebKitContexts drops.
std::map<std::pair<std::string, std::string>, WebKitWebContext*>& Contexts()
{
    static std::map<std::pair<std::string, std::string>, WebKitWebContext*> contexts;
    return contexts;
}

bool g_highDpi = false;

std::string ParentFolder(const std::string& file)
{
    std::size_t slash = file.find_last_of('/');
    // "/a/b.db" gives "/a". "b.db" and "/b.db" give empty text, as there is no folder to create
    // for them.
    return slash == std::string::npos || slash == 0 ? std::string() : file.substr(0, slash);
}

WebKitWebContext* NewContext(const std::string& cookieJar, const std::string& localStorage)
{
    WebKitWebsiteDataManager* data = nullptr;
    if (localStorage.empty()) {
        data = webkit_website_data_manager_new_ephemeral();
    } else {
        // The folders are made before the data manager gets their paths, so that new ones have
        // mode 0700.
        if (MakePrivateFolders(localStorage) != 0 || MakePrivateFolders(localStorage + "/cache") != 0) return nullptr;
        data = webkit_website_data_manager_new("base-data-directory", localStorage.c_str(), "base-cache-directory",
                                               (localStorage + "/cache").c_str(), nullptr);
    }
    if (!cookieJar.empty()) {
        std::string folder = ParentFolder(cookieJar);
        if (!folder.empty() && MakePrivateFolders(folder) != 0) {
            // No context holds the manager yet, so this early return must drop the reference
            // itself.
            g_object_unref(data);
            return nullptr;
        }
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                     cookieJar.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);  // the context holds it
    return context;
}

}  // namespace

int MakePrivateFolders(const std::string& path)
{
    if (path.empty()) return EINVAL;
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        // Each prefix that ends at a slash or at the end of the path is made in turn: "/a/b" gives
        // "/a" at 2 and "/a/b" at 4. Starting at 1 skips the root.
        if (pos < path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        // Creating first and accepting EEXIST also works when another process makes the folder
        // meanwhile. The stat then tells a folder, or a link to one, from a file of that name.
        if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) {
            struct stat st;
            if (::stat(part.c_str(), &st) != 0) return errno;
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
            continue;
        }
        return errno;
    }
    return 0;
}

WebKitWebContext* WebContextFor(const std::string& cookieJar, const std::string& localStorage)
{
    // Paths are compared as text, so "/a" and "/a/" get separate contexts.
    auto key = std::make_pair(cookieJar, localStorage);
    auto it = Contexts().find(key);
    if (it != Contexts().end()) return it->second;
    WebKitWebContext* context = NewContext(cookieJar, localStorage);
    // A failure is not stored, so the next call with the same paths tries again.
    if (context) Contexts()[key] = context;
    return context;
}

void ReleaseWebKitContexts()
{
    // Drops only the table's reference; a context that something else still holds lives on.
    for (auto& [key, context] : Contexts()) g_object_unref(context);
    Contexts().clear();
}

void EnableHighDpi() { g_highDpi = true; }

double PageZoom()
{
    if (!g_highDpi) return 1.0;
    GdkScreen* screen = gdk_screen_get_default();
    double dpi = screen ? gdk_screen_get_resolution(screen) : -1.0;
    // 96 dpi is scale 1, so 144 gives 1.5. GDK reports -1 when no resolution is set, which leaves
    // the zoom at 1.
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

}  // namespace wke
