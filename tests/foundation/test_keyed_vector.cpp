// The keyed vector and the state flags.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KeyedVector.h"
#include "StateUtil.h"

TEST(KeyedVector, InsertionOrderAndSortedKeys)
{
    KeyedVector<std::wstring, int> kv;
    // Keys are added out of alphabetical order on purpose: positions follow insertion (b, a, c),
    // while Keys() returns them sorted.
    kv.Add(L"b", 1);
    kv.Add(L"a", 2);
    kv.Add(L"c", 3);
    ASSERT_EQ(kv.size(), 3u);
    EXPECT_EQ(kv[0], 1);
    EXPECT_EQ(kv[1], 2);
    EXPECT_EQ(kv[2], 3);
    EXPECT_EQ(kv.Keys(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    kv.Add(L"a", 20);  // replaced in place
    EXPECT_EQ(kv.size(), 3u);
    EXPECT_EQ(kv[1], 20);
    EXPECT_EQ(kv.IndexOf(L"a"), 1);
}

TEST(KeyedVector, EraseKeepsIndexesConsistent)
{
    KeyedVector<std::wstring, std::string> kv;
    kv.Add(L"x", "X");
    kv.Add(L"y", "Y");
    kv.Add(L"z", "Z");
    // Erasing the middle entry moves z from position 2 to 1, so the index stored for its key has
    // to move as well.
    kv.Erase(L"y");
    ASSERT_EQ(kv.size(), 2u);
    EXPECT_EQ(kv.IndexOf(L"x"), 0);
    EXPECT_EQ(kv.IndexOf(L"z"), 1);
    EXPECT_EQ(kv.Get(L"x"), "X");
    EXPECT_EQ(kv.Get(L"z"), "Z");
    EXPECT_EQ(kv.IndexOf(L"y"), -1);
    kv.EraseAt(2);  // == size: nothing
    kv.Erase(L"missing");
    EXPECT_EQ(kv.size(), 2u);
    // Erasing by position must also forget the key and shift z down to 0.
    kv.EraseAt(0);
    EXPECT_EQ(kv.Get(L"z"), "Z");
    EXPECT_EQ(kv.IndexOf(L"z"), 0);
    kv.Clear();
    EXPECT_EQ(kv.size(), 0u);
    EXPECT_TRUE(kv.Keys().empty());
    // A new entry starts at 0 again, which shows that Clear resets the key index along with the
    // values.
    kv.Add(L"n", "N");
    EXPECT_EQ(kv.IndexOf(L"n"), 0);
}

TEST(KeyedVector, GetMissingThrowsText)
{
    KeyedVector<std::uint64_t, std::shared_ptr<int>> kv;
    kv.Add(7, std::make_shared<int>(1));
    try {
        // Get throws a wide string pointer, so a handler for std::exception would not catch it.
        // IndexOf reports the same miss as -1.
        kv.Get(8);
        FAIL() << "no exception";
    } catch (const wchar_t* text) {
        EXPECT_EQ(std::wstring(text), L"call KeyedVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key");
    }
    EXPECT_EQ(kv.IndexOf(8), -1);
}

TEST(StateUtil, Bits)
{
    CStateUtil s;
    // An empty mask is contained in any set of flags.
    EXPECT_TRUE(s.HasState(0));
    EXPECT_FALSE(s.HasState(1));
    s.AddState(1 | 4);
    EXPECT_TRUE(s.HasState(1 | 4));
    // HasState needs all bits of the mask: 5 & 3 is 1, not 3.
    EXPECT_FALSE(s.HasState(1 | 2));
    // Bit 2 is not set, so the flags stay 5; removal clears bits and does not toggle them.
    s.RemoveState(2);
    EXPECT_EQ(s.GetFlags(), 5);
    s.RemoveState(4);
    EXPECT_EQ(s.GetFlags(), 1);
    CStateUtil copy(s);
    EXPECT_TRUE(copy.HasState(1));
    // SetState replaces the flags instead of adding to them, and the copy made before keeps its 1.
    s.SetState(8);
    EXPECT_EQ(s.GetFlags(), 8);
    EXPECT_EQ(copy.GetFlags(), 1);
}
