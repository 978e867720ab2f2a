#pragma once
// Everything of our Windows API subset in one include.
#include "win32/Types.h"
#include "win32/Messages.h"
#include "win32/Window.h"
#include "win32/Input.h"
#include "win32/Paint.h"
#include "win32/Display.h"
#include "win32/Version.h"
#include "win32/Com.h"
#include "win32/Drop.h"
#include "win32/Clipboard.h"
#include "win32/FileDialog.h"
#include "win32/MessageBox.h"
#include "win32/Taskbar.h"
#if __has_include("win32/Error.h")
#include "win32/Error.h"
#endif
#if __has_include("win32/File.h")
#include "win32/File.h"
#endif
#if __has_include("win32/Profile.h")
#include "win32/Profile.h"
#endif
#if __has_include("win32/Module.h")
#include "win32/Module.h"
#endif
#if __has_include("win32/Shell.h")
#include "win32/Shell.h"
#endif
#if __has_include("win32/Sync.h")
#include "win32/Sync.h"
#endif
#if __has_include("win32/Thread.h")
#include "win32/Thread.h"
#endif
#if __has_include("win32/String.h")
#include "win32/String.h"
#endif
