#pragma once
// Special folders of our Windows API subset, mapped to the XDG folders:
//   CSIDL_COMMON_APPDATA    $XDG_DATA_HOME (default ~/.local/share)
//   CSIDL_LOCAL_APPDATA     $XDG_DATA_HOME as well
//   CSIDL_APPDATA           $XDG_CONFIG_HOME (default ~/.config)
//   CSIDL_PROFILE           $HOME
//   CSIDL_DESKTOP, CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_MYMUSIC, CSIDL_MYVIDEO,
//   CSIDL_MYPICTURES, FOLDERID_Downloads: the XDG user folders (user-dirs.dirs, else
//                           ~/Desktop, ~/Documents, ~/Music, ~/Videos, ~/Pictures, ~/Downloads)
//   CSIDL_STARTUP           $XDG_CONFIG_HOME/autostart
//   CSIDL_FONTS             $XDG_DATA_HOME/fonts
//   CSIDL_PROGRAMS          $XDG_DATA_HOME/applications
//   CSIDL_COMMON_MUSIC      the user's XDG music folder: a desktop user's music is not
//                           shared between accounts, so the common one is the user's own
// Folders with no Linux meaning (program files, the Windows folder, common programs and
// desktop, favourites, recent documents) fail. The paths come without a trailing "/".
#include "win32/Types.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_FAVORITES 0x0006
#define CSIDL_STARTUP 0x0007
#define CSIDL_RECENT 0x0008
#define CSIDL_MYMUSIC 0x000D
#define CSIDL_MYVIDEO 0x000E
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_FONTS 0x0014
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_COMMON_DESKTOPDIRECTORY 0x0019
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROFILE 0x0028
#define CSIDL_COMMON_MUSIC 0x0035
#define CSIDL_FLAG_CREATE 0x8000

#define S_OK 0
#define E_FAIL (static_cast<HRESULT>(0x80004005))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057))

struct GUID { DWORD Data1; WORD Data2; WORD Data3; BYTE Data4[8]; };
using KNOWNFOLDERID = GUID;
using REFKNOWNFOLDERID = const KNOWNFOLDERID&;
extern const KNOWNFOLDERID FOLDERID_Downloads;

// buffer holds MAX_PATH characters. create makes the folder when it is missing.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR buffer, int csidl, BOOL create);
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR buffer);
// *path is allocated with CoTaskMemAlloc; free it with CoTaskMemFree.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, LPWSTR* path);
void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* memory);
BOOL IsUserAnAdmin();  // the effective user is root

// "open" and "explore" of a file, folder or URL: the desktop's opener (xdg-open) is
// started with an argument vector, never through a shell, and not waited for. Other verbs
// and parameters are not supported here. Answers a value above 32 when the opener was
// started, ERROR_FILE_NOT_FOUND (2) for a missing path or opener.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);
