#pragma once
// The per-user window registry (see Registry.cpp).
#include <string>
#include <vector>
#include "win32/Backend.h"

namespace bv::win32 {
std::string RegistryFolder();  // empty when it cannot be made safely
std::vector<ForeignWindow> RegistryList();
LRESULT RegistryCall(const ForeignWindow& target, ForeignOp op, LONG_PTR arg, const std::vector<unsigned char>& bytes,
                     std::wstring* text, std::wstring* text2, UINT timeoutMs);
void ProcessIncomingSends();  // runs messages other threads sent to the calling thread
}
