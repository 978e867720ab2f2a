// The GTK back end: files dropped from other programs (text/uri-list).
#include "gtk/GtkBackend.h"

#include "window/Internal.h"
#include "win32/Drop.h"

namespace bv::win32 {

// Drags: the paths are fetched once per drag, on the first motion.
gboolean GtkBackend::OnDragMotion(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self)
{
    auto* b = static_cast<GtkBackend*>(self);
    HWND h = Of(w);
    if (!h) return FALSE;
    POINT p = b->DragPoint(w, x, y);
    b->dragLeavePending_ = false;
    if (b->dragContext_ != ctx) {
        b->dragContext_ = ctx;
        b->dragPaths_.clear();
        b->dragHaveData_ = false;
        b->dragDropping_ = false;
        gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
        gdk_drag_status(ctx, GDK_ACTION_COPY, time);
        b->dragPending_ = p;
        return TRUE;
    }
    if (!b->dragHaveData_) { b->dragPending_ = p; gdk_drag_status(ctx, GDK_ACTION_COPY, time); return TRUE; }
    DWORD effect = DropOver(h, p, 0);
    gdk_drag_status(ctx, effect ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
    return TRUE;
}

void GtkBackend::OnDragLeave(GtkWidget*, GdkDragContext* ctx, guint, gpointer self)
{
    auto* b = static_cast<GtkBackend*>(self);
    // GTK sends a leave right before every drop, in the same event; the real leave
    // is therefore decided once that event is over.
    if (b->dragContext_ != ctx) return;
    b->dragLeavePending_ = true;
    g_idle_add(+[](gpointer p) -> gboolean {
        auto* me = static_cast<GtkBackend*>(p);
        if (me->dragLeavePending_ && !me->dragDropping_) {
            DropLeave();
            me->dragContext_ = nullptr;
        }
        me->dragLeavePending_ = false;
        return G_SOURCE_REMOVE;
    }, b);
}

gboolean GtkBackend::OnDragDrop(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self)
{
    auto* b = static_cast<GtkBackend*>(self);
    HWND h = Of(w);
    b->dragDropping_ = true;
    b->dragLeavePending_ = false;
    if (!h || b->dragContext_ != ctx || !b->dragHaveData_) {
        gtk_drag_finish(ctx, FALSE, FALSE, time);
        b->dragContext_ = nullptr;
        return TRUE;
    }
    DWORD effect = DropPerform(h, b->DragPoint(w, x, y), 0);
    gtk_drag_finish(ctx, effect != 0, FALSE, time);
    b->dragContext_ = nullptr;
    return TRUE;
}

void GtkBackend::OnDragData(GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint, guint time, gpointer self)
{
    auto* b = static_cast<GtkBackend*>(self);
    HWND h = Of(w);
    if (!h || b->dragContext_ != ctx) return;
    gchar** uris = gtk_selection_data_get_uris(data);
    // Only local files become paths; other URIs are left out.
    for (gchar** u = uris; u && *u; ++u) {
        gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
        if (path) {
            // As in the chooser: a name without a wide form is left out, never passed on empty.
            std::wstring wide = WidePath(path);
            if (!wide.empty()) b->dragPaths_.push_back(std::move(wide));
            g_free(path);
        }
    }
    g_strfreev(uris);
    b->dragHaveData_ = true;
    DWORD effect = b->dragPaths_.empty() ? 0 : DropEnter(h, b->dragPaths_, b->dragPending_, 0);
    gdk_drag_status(ctx, effect ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
}

POINT GtkBackend::DragPoint(GtkWidget* w, int x, int y)
{
    int ox = 0, oy = 0;
    if (GdkWindow* gdk = gtk_widget_get_window(w)) gdk_window_get_origin(gdk, &ox, &oy);
    int s = gtk_widget_get_scale_factor(w);
    return POINT{(ox + x) * s, (oy + y) * s};
}

}  // namespace bv::win32
