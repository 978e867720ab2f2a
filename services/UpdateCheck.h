#pragma once
// The update check's logic: compares the newest published version with the running one
// and starts the maker's updater beside the executable with the command line /appfile,
// /ppid, /urlbasemain, /verinfo (the program's update dialogs ask the user first).
// Versions are compared as numbers, part by part ("3.10" is newer than "3.9"; "31" is
// not newer than "306").
#include <string>
#include <vector>

// true when latest names a higher version than current (dot-separated decimal parts;
// an empty or non-numeric latest is never newer).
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
