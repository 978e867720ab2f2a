#pragma once
// The application's own places and names: the executable's folder, the data folder
// ($XDG_DATA_HOME/Brevindo/, with "config.ini", "option_output.ini" and "tmp/"), other
// user folders, the process-wide reservation of unique file names, folder trees, a counter
// for temporary names, a simple single-instance test and the administrator check.
#include <string>

// ---- Folders and files ---------------------------------------------------------------------
// The executable's folder without a trailing "/". The buffer form fills MAX_PATH
// characters and leaves the buffer unchanged when the folder does not fit.
std::wstring GetModuleFolder();
void GetModuleFolder(wchar_t* buffer);
bool SetCurrentDirToModule();
bool SetCurrentDirToAppData();
// $XDG_DATA_HOME (default ~/.local/share) without a trailing "/"; empty when unknown.
std::wstring GetSharedDataFolder();
// <shared data folder>/Brevindo/. Empty when the shared data folder is unknown (never a
// folder at the file system's root).
std::wstring GetAppDataFolder();
// GetAppDataFolder() + "Brevindo/".
std::wstring GetAppDataSubFolder();
// <shared data folder>/Brevindo/config.ini, the installation marker.
std::wstring GetConfigIniPath();
// <executable's folder>/config.ini.
std::wstring GetModuleConfigIniPath();
// GetAppDataFolder() + "tmp/", created when missing with mode 0700, and refused (empty)
// when it is a symbolic link, not a folder or another user's.
std::wstring GetAppTempFolder();
// Makes path a folder of the user's own with mode 0700 (creating it when missing); false
// for a link, a file or another user's folder.
bool EnsurePrivateFolder(const std::wstring& path);
// The desktop folder into a MAX_PATH buffer; unchanged when it cannot be read.
void GetDesktopFolder(wchar_t* buffer);
// The videos folder; empty when it cannot be read.
std::wstring GetMyVideosFolder();
// The music folder (the user's XDG music folder) without a trailing "/"; empty when it
// cannot be read.
std::wstring GetPublicMusicFolder();
// The folder the program's settings files live in: GetAppDataFolder(), by the name the
// file intake and the option file use for it.
std::wstring GetSharedAppFolder();

// ---- Names and folder trees ------------------------------------------------------------------
// Reserves a name that did not exist: the wanted path itself, else
// "<folder><title>(1).<ext>", "(2)"... (without the "." when the name has no extension),
// created empty with O_CREAT|O_EXCL|O_NOFOLLOW under the process-wide name lock, so that
// neither another caller, another process nor a planted link can take or redirect it.
// Missing folders are created first. Empty when no name could be reserved (an unwritable
// folder, a path naming a folder, all numbers taken).
std::wstring MakeUniqueFileName(const std::wstring& wanted);
// A name that does not exist now, not reserved: the wanted path, else
// "<folder><title>[_sdAudio](0).<ext>", "(1)"... Empty when all numbers are taken.
std::wstring MakeUniqueFileNameSuffixed(const std::wstring& wanted, bool suffix);
// Creates every missing folder whose path is a prefix of path ending in "/" (so the last
// component is created only when path ends with "/"), under the name lock. Always true.
bool CreateDirectoryTree(const std::wstring& path);
// "0", "1", "2"... one atomic step per call, process-wide.
std::wstring NextCounterText();

// ---- Process ----------------------------------------------------------------------------------
// Creates the named mutex "Brevindo.exe" (kept for the process's life); true when another
// instance holds it, after bringing that instance's "CMainDlg" window with the given title
// forward.
bool CheckSingleInstance(const std::wstring& windowTitle);
// The administrator of a Linux system is root: true when the effective user id is 0.
bool IsUserAdmin();
// False when already root; otherwise starts the executable again through pkexec (which
// asks the user in the system's own dialog) with an argument vector: true when it was
// started (the caller then ends this process), false when it could not be.
bool RelaunchAsAdmin();
