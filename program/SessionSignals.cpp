#include "SessionSignals.h"

#include <glib-unix.h>
#include <signal.h>

#include "MainThreadDispatch.h"
#include "win32/Windows.h"

namespace {

gboolean OnSessionSignal(gpointer)
{
    // The main window's loop ends at WM_QUIT; nested modal loops pass it on outwards.
    // Before the main window exists the thread's own loop takes it.
    if (HWND main = CMainThreadDispatcher::Instance().GetMainWindow()) ::PostMessageW(main, WM_QUIT, 0, 0);
    else ::PostQuitMessage(0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

void QuitOnSessionSignals()
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) (void)g_unix_signal_add(signal, OnSessionSignal, nullptr);
}
