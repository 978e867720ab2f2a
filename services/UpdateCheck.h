#pragma once
// The update check's logic: compares the newest published version with the running one
// and starts the maker's updater beside the executable with the command line /appfile,
// /ppid, /urlbasemain, /verinfo (the program's update dialogs ask the user first).
// Versions are compared as texts, character by character, as the maker's versions are
// meant to be ("310" and "31" are both newer than "306").
#include <string>
#include <vector>

// true when latest comes after current character by character (an empty latest is
// never newer).
bool IsNewerVersion(const std::wstring& latest, const std::wstring& current);
// The updater's argument vector after the program name, in ascending key order.
std::vector<std::wstring> BuildUpdaterArguments(const std::wstring& appFile, int pid, const std::wstring& urlBase,
                                                const std::wstring& versionInfo);
// The updater's path: "QvUp" in the executable's folder (absolute); empty when that
// folder is unknown.
std::wstring UpdaterPath();
// Starts the program at path (absolute; else ENOENT) with these arguments as they stand
// (no shell: nothing in them is interpreted); 0 when it started, else the errno code.
int StartUpdater(const std::wstring& path, const std::vector<std::wstring>& arguments);
