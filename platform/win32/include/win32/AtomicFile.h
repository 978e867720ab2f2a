#pragma once
// Putting a file in place so that nobody ever sees it half-made and an existing entry is
// never overwritten by accident. The bytes go into a temporary file in the target's
// folder, which is then renamed over the target (replace) or moved where no entry of
// that name exists (no replace). The temporary name is short (".bv" and six characters),
// so it is valid for every target name the file system takes, up to 255 bytes.
//
// Shared by the Win32 file functions and the foundation's file operations: the one
// copy-through-a-temporary-file implementation of the program. Every function returns
// 0 or an errno value; on failure the temporary file is gone and the target untouched.
#include <cstddef>
#include <functional>
#include <string>

#include <sys/types.h>

namespace bv::file {

// Writes all n bytes to fd, resuming after interrupted and short writes: 0 or an errno value.
[[nodiscard]] int WriteAll(int fd, const void* data, std::size_t n);

// The folder part of a path: the text before the last "/", "/" for a name at the root
// and "." for a bare name.
std::string FolderOf(const std::string& path);

// Moves from to to only where no entry named to exists (EEXIST otherwise), in one step:
// renameat2 with RENAME_NOREPLACE; where the file system lacks it, link and unlink (a
// folder takes the place of an empty folder made for it). EXDEV across file systems.
[[nodiscard]] int RenameNoReplace(const std::string& from, const std::string& to);

// Fills a new temporary file beside target through produce (0 or an errno value), gives
// it mode's permission bits (0: those of any new file, 0666 less the umask), flushes it to disk and puts it at target: over an existing
// file when replace is true (a folder there is refused with EISDIR), else only where no
// entry of that name exists.
[[nodiscard]] int WriteThroughTemp(const std::string& target, mode_t mode, bool replace,
                                   const std::function<int(int fd)>& produce);

// Copies the regular file open as sourceFd (read from its current offset) to target,
// with the source's permission bits, as WriteThroughTemp does. EISDIR for a folder,
// EINVAL for anything else that is not a regular file.
[[nodiscard]] int CopyThroughTemp(int sourceFd, const std::string& target, bool replace);

}  // namespace bv::file
