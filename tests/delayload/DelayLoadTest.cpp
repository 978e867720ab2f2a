// The delay loader: a delay-loaded library stays out of the process until one of its
// functions is called; the first call loads it, binds the function and passes every
// argument as the caller gave it; what waits for a library runs before any of its
// functions does; a library loaded ahead, a function bound ahead, functions bound from
// several threads at once, and a library that cannot be found.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "DelayLoad.h"
#include "DelayLoadTestLib.h"

namespace {

const char* const kLib = "libbvdltest.so";
const char* const kLib2 = "libbvdltest2.so";

std::atomic<int> g_levelBeforeWaiting{-2};

// Waits for the first library: sets its level through one of its own functions, and
// records the level the library had then (its initial -1 when nothing ran before).
void OnFirstLoaded()
{
    g_levelBeforeWaiting = dlt_level();
    dlt_set_level(7);
}

#if defined(__x86_64__)

// One test, as the steps depend on the process's history: nothing loaded, then the
// first call.
TEST(DelayLoad, LoadsOnTheFirstCallAfterWhatWaitsForTheLibrary)
{
    ASSERT_FALSE(DelayLoadIsLoaded(kLib)) << "loaded at the start";
    ASSERT_FALSE(DelayLoadIsLoaded(kLib2)) << "loaded at the start";
    DelayLoadWhenLoaded(kLib, OnFirstLoaded);
    EXPECT_EQ(g_levelBeforeWaiting.load(), -2) << "ran before the library was loaded";
    EXPECT_FALSE(DelayLoadIsLoaded(kLib)) << "waiting loaded the library";

    EXPECT_EQ(dlt_add(40, 2), 42);
    EXPECT_TRUE(DelayLoadIsLoaded(kLib));
    EXPECT_FALSE(DelayLoadIsLoaded(kLib2)) << "a library that was not called was loaded";
    EXPECT_EQ(g_levelBeforeWaiting.load(), -1);
    EXPECT_EQ(dlt_level(), 7);
    EXPECT_EQ(dlt_constructed(), 1);

    // Waiting for a library that is loaded runs at once.
    bool ran = false;
    static bool* flag = &ran;
    DelayLoadWhenLoaded(kLib, [] { *flag = true; });
    EXPECT_TRUE(ran);
}

struct Call {
    const char* what;
    double (*call)();
    double expected;
};

// Every argument arrives as given, on the first call (through the binder) and on the
// next ones (straight through the slot).
TEST(DelayLoad, PassesEveryArgumentAsGiven)
{
    const Call calls[] = {
        {"ints", [] { return double(dlt_add(-5, 12)); }, 7},
        {"doubles, a float and an int", [] { return dlt_mix(1.5, 2.5f, 3, 4.25); }, 1500 + 250 + 30 + 4.25},
        {"variadic ints", [] { return double(dlt_sum(5, 1, 2, 3, 4, 5)); }, 15},
        {"variadic doubles", [] { return dlt_sum_doubles(9, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5); }, 22.5},
        {"arguments on the stack",
         [] { return dlt_many(1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10); },
         (1.0 + 4 + 9 + 16 + 25 + 36 + 49 + 64) * 1000 + (1 + 4 + 9 + 16 + 25 + 36 + 49 + 64 + 81 + 100)},
    };
    for (int round = 0; round < 2; ++round)
        for (const Call& c : calls) EXPECT_DOUBLE_EQ(c.call(), c.expected) << c.what << ", call " << round + 1;
}

// A library loaded ahead of its first call; threads that then call one of its functions
// for the first time together all get its answer.
TEST(DelayLoad, LoadsAheadAndBindsSafelyFromSeveralThreads)
{
    ASSERT_FALSE(DelayLoadIsLoaded(kLib2));
    EXPECT_NE(DelayLoadLibrary(kLib2), nullptr);
    EXPECT_TRUE(DelayLoadIsLoaded(kLib2));
    std::atomic<bool> go{false};
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            if (dlt2_answer() == 42) ++right;
        });
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(right.load(), 8);
}

// A function bound ahead of its first call answers through its slot; binding it again
// is harmless.
TEST(DelayLoad, BindsAFunctionAhead)
{
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(DelayLoadBind(reinterpret_cast<const void*>(&dlt_constructed))) << DelayLoadLastError();
        EXPECT_EQ(dlt_constructed(), 1);
    }
}

#endif

// A library that cannot be found is reported to the caller, who goes on; a function
// that is no delay-loaded one needs no binding.
TEST(DelayLoad, ALibraryThatCannotBeFoundIsReported)
{
    EXPECT_EQ(DelayLoadLibrary("libbvdl-not-there.so.1"), nullptr);
    EXPECT_EQ(DelayLoadLastError().rfind("cannot load libbvdl-not-there.so.1: ", 0), 0u) << DelayLoadLastError();
    EXPECT_FALSE(DelayLoadIsLoaded("libbvdl-not-there.so.1"));
    EXPECT_TRUE(DelayLoadBind(reinterpret_cast<const void*>(&OnFirstLoaded)));
}

}  // namespace
