#pragma once
// The signals with which a session ends the program (SIGTERM at a logout, SIGINT from a
// terminal, SIGHUP when the session goes) end it as a close does: the UI loop is asked
// to quit, so shutdown stops the jobs, removes their partial outputs and writes the
// settings, and the exit code is 0. No question is asked: nobody may be there to answer.

// Watches the three signals from now on. The signal itself only wakes the loop (GLib
// turns it into an event of the main context, which the window back end runs); the quit
// is posted from the loop, on the UI thread.
void QuitOnSessionSignals();
