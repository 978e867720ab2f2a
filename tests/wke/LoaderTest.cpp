// The loader binds the runtime only when the library and every function are there.
#include <gtest/gtest.h>
#include "wke/WkeLoader.h"

namespace {

TEST(WkeLoader, BindsEveryFunctionOfTheRuntime)
{
    wke::Runtime runtime;
    ASSERT_EQ(runtime.Load(), wke::kLoaded);
    const wke::Api* api = runtime.Functions();
    ASSERT_NE(api, nullptr);
    EXPECT_TRUE(runtime.Missing().empty());
#define WKE_EXPECT_BOUND(name) EXPECT_NE(reinterpret_cast<void*>(api->name), nullptr) << #name;
    WKE_LOADER_FUNCTIONS(WKE_EXPECT_BOUND)
#undef WKE_EXPECT_BOUND
    // Loading again keeps what is bound.
    EXPECT_EQ(runtime.Load(), wke::kLoaded);
    EXPECT_EQ(runtime.Functions(), api);
}

TEST(WkeLoader, AMissingLibraryLeavesNoFunctions)
{
    wke::Runtime runtime;
    EXPECT_EQ(runtime.Load(L"no-such-runtime.dll"), wke::kNoLibrary);
    EXPECT_EQ(runtime.Functions(), nullptr);
}

TEST(WkeLoader, AnIncompleteLibraryNamesWhatIsMissingAndIsNotUsed)
{
    wke::Runtime runtime;
    EXPECT_EQ(runtime.Load(L"wke-partial.dll"), wke::kMissingFunctions);
    EXPECT_EQ(runtime.Functions(), nullptr);
    std::vector<std::string> want;
#define WKE_NAME(name) want.push_back(#name);
    WKE_LOADER_FUNCTIONS(WKE_NAME)
#undef WKE_NAME
    // Only wkeInitializeEx and wkeShutdown exist in it.
    want.erase(std::remove(want.begin(), want.end(), "wkeInitializeEx"), want.end());
    want.erase(std::remove(want.begin(), want.end(), "wkeShutdown"), want.end());
    EXPECT_EQ(runtime.Missing(), want);
    // A later load of the real runtime succeeds and forgets the old list.
    ASSERT_EQ(runtime.Load(), wke::kLoaded);
    EXPECT_TRUE(runtime.Missing().empty());
}

}  // namespace
