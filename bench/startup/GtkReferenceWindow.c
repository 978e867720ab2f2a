/* The yardstick of bench_startup: a minimal GTK 3 program that shows one window of the
 * main window's size, with GTK's own theme, and ends when it is closed. It is linked to
 * exactly the libraries the program names as needed (see CMakeLists.txt), so the loader
 * does the same work for both before main, and it starts GTK with the settings the
 * program's GTK back end makes (X11 back end, no OpenGL): the two differ only by what
 * the program does beyond showing a window. */
#include <stdlib.h>

#include <gtk/gtk.h>

int main(int argc, char** argv)
{
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GDK_GL", "disable", 0);
    if (!gtk_init_check(&argc, &argv)) return 1;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "GTK reference window");
    gtk_window_set_default_size(GTK_WINDOW(window), 1294, 814);
    gtk_container_add(GTK_CONTAINER(window), gtk_label_new("GTK reference window"));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
