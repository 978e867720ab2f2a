// The main heap's reserve in large pages. It changes the whole process's heap, so each
// check runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "win32/Heap.h"

namespace {

constexpr uintptr_t kLargePage = 2u << 20;

uintptr_t Break() { return reinterpret_cast<uintptr_t>(sbrk(0)); }

// What /proc/self/smaps says of the mapping that holds the address: its name (such as
// "[heap]") and its VmFlags line; empty when no mapping holds it.
struct Mapping {
    std::string name;
    std::string flags;
};

Mapping MappingAt(uintptr_t address)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Mapping found;
    bool inside = false;
    while (std::getline(smaps, line)) {
        const size_t dash = line.find('-');
        const size_t space = line.find(' ');
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            const uintptr_t from = std::stoull(line.substr(0, dash), nullptr, 16);
            const uintptr_t to = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            inside = address >= from && address < to;
            if (inside) {
                std::istringstream in(line);
                std::string range, perms, offset, device, inode;
                in >> range >> perms >> offset >> device >> inode >> found.name;
            }
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            found.flags = line;
            return found;
        }
    }
    return found;
}

bool Check(bool ok, const char* what)
{
    if (!ok) std::fprintf(stderr, "failed: %s\n", what);
    return ok;
}

// The heap grows by a reserve of 16 MB at once, marked for large pages where the kernel
// has them; blocks of a window's size come from the heap too, and freeing one keeps the
// memory for the next; other threads allocate from it as well.
int ReserveAndAllocate()
{
    const uintptr_t before = Break();
    bv::process::ReserveHeapInLargePages();
    const uintptr_t after = Break();
    bool ok = Check(after >= before + (16u << 20), "the heap grew by the reserve");
    const uintptr_t start = (before + kLargePage - 1) & ~(kLargePage - 1);
    ok &= Check(MappingAt(start).name == "[heap]", "the reserve is part of the heap");
    if (access("/sys/kernel/mm/transparent_hugepage", F_OK) == 0)
        ok &= Check(MappingAt(start).flags.find(" hg") != std::string::npos, "the reserve is marked for large pages");
    const size_t window = 1294u * 814u * 4u;
    void* frame = std::malloc(window);
    const auto f = reinterpret_cast<uintptr_t>(frame);
    ok &= Check(MappingAt(f).name == "[heap]" && f + window <= Break(), "a window-sized block comes from the heap");
    std::free(frame);
    ok &= Check(Break() >= f + window, "the heap keeps a freed block's memory");
    void* again = std::malloc(window);
    ok &= Check(reinterpret_cast<uintptr_t>(again) == f, "the next such block takes the same memory");
    std::free(again);
    // Another thread's blocks come from the same heap, not from an arena of its own.
    uintptr_t other = 0;
    std::thread([&] {
        void* block = std::malloc(4096);
        other = reinterpret_cast<uintptr_t>(block);
        std::free(block);
    }).join();
    ok &= Check(MappingAt(other).name == "[heap]", "another thread's block comes from the heap");
    return ok ? 0 : 1;
}

}  // namespace

TEST(HeapDeathTest, TheHeapGrowsByAReserveInLargePagesThatLaterBlocksComeFrom)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of glibc's heap";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(ReserveAndAllocate()), ::testing::ExitedWithCode(0), "");
}
