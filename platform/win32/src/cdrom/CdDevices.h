#pragma once
// Shared between CreateFileW and the CD-ROM requests.
#include <string>

namespace win32 {

// True when name is "\\.\X:" for a drive of the CD table; device is then its path.
bool CdDevicePathOf(const wchar_t* name, std::string& device);

}  // namespace win32
