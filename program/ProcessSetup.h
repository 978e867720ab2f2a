#pragma once
// What the program sets up for the whole process before the window toolkit starts, one
// function per concern; wWinMain calls each once, in this order.
#include <string>

// GSettings (GTK's settings, the file chooser's among them) writes through dconf, which
// needs the session's message bus and warns on every write without one. With no
// GSETTINGS_BACKEND chosen and no bus to reach ($DBUS_SESSION_BUS_ADDRESS unset and no
// socket "bus" in $XDG_RUNTIME_DIR), the settings are kept in memory for this run.
// True when it chose the memory back end.
bool ChooseSettingsBackend();

// FFmpeg reports errors only, as the ffmpeg program does with "-loglevel error": its
// warnings (a duration estimated from the bit rate) and the encoders' statistics are
// for developers, not for the terminal a user started the program from.
void QuietFfmpegLogs();

// ExtractResourceToFile serves the executable's embedded resources: a numeric id is
// the resource whose name is that number in decimal ("BIN:7").
void InstallResourceLookup();

// Loads the fonts the main window draws with on a thread of its own while the toolkit
// starts (fontconfig's set-up, the CJK face, the fonts pango picks for the window's font
// at the sizes it uses), so that its first layout finds them ready. Given the file in
// which an earlier start kept the texts of the window's first frame (FirstTexts.h), it
// lays out and draws those in their fonts instead of a sample line, so that their glyphs
// are loaded and rendered ahead too.
void WarmUpFonts(const std::string& firstTexts = {});
// Makes the font map the warm-up filled the calling thread's default (pango's, which
// the toolkit's text and GTK's draw with). A warm-up still at work stops after the text
// at hand and hands over what it has loaded so far; the call waits for that (at most two
// seconds). Call it on the UI thread before it lays out any text; false when there was
// no warm-up to take over, or it did not hand over in time.
bool UseWarmedFonts();
// Whether a finished warm-up waits to be taken over.
bool WarmedFontsReady();
// Before the process exits: a warm-up still at work stops after the text at hand, and the
// call returns once it has ended. The exit handlers free text-shaping data (HarfBuzz's
// languages) that a layout on the warm-up thread would still read.
void EndFontWarmUp();
