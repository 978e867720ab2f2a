// The name tables' builders fill tables that equal the constant ones field by field:
// every control name points at its own row, every resource text is its group's type,
// ":" and its name.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "NameTables.h"

namespace {

// The tables are records of pointers only: walked as arrays of them.
template <typename Table>
const wchar_t* const* Fields(const Table& t, size_t& count)
{
    count = sizeof(Table) / sizeof(const wchar_t*);
    return reinterpret_cast<const wchar_t* const*>(&t);
}

TEST(NameTableBuilders, TheControlNameBuilderPointsEveryNameAtItsRow)
{
    ControlNameList built;
    std::memset(&built, 0, sizeof built);
    InitControlNameTable(built);
    size_t count = 0;
    const wchar_t* const* names = Fields(built, count);
    ASSERT_EQ(count, static_cast<size_t>(ControlNameTableSize));
    for (size_t i = 0; i < count; ++i) {
        // The name list follows the rows' order, and each name is the row's own text.
        EXPECT_EQ(names[i], ControlNameTable[i].strName) << "row " << i;
    }
    EXPECT_EQ(built.filename, ControlNames.filename);
    EXPECT_EQ(built.filenameWnd, ControlNames.filenameWnd);
    EXPECT_STREQ(built.filenametip, L"filenametip");
    EXPECT_STREQ(built._name_start, L"_name_start");
}

TEST(NameTableBuilders, TheResourceNameBuilderGivesEveryTextItsType)
{
    ResourceNames built;
    std::memset(&built, 0, sizeof built);
    InitResourceNameTable(built);
    size_t count = 0, constCount = 0;
    const wchar_t* const* texts = Fields(built, count);
    const wchar_t* const* constant = Fields(ResourceNameTable, constCount);
    ASSERT_EQ(count, constCount);
    EXPECT_EQ(count, 1u + 9 + 4 + 4 + 44 + 13 + 4 + 3 + 1 + 3 + 4 + 1 + 11 + 63 + 34);
    for (size_t i = 0; i < count; ++i) {
        ASSERT_NE(texts[i], nullptr) << "field " << i << " left empty";
        EXPECT_STREQ(texts[i], constant[i]) << "field " << i;
        EXPECT_NE(std::wcschr(texts[i], L':'), nullptr) << "field " << i;
    }
    const struct {
        const wchar_t* built;
        const wchar_t* want;
    } kCases[] = {
        {built.UIDEF.XML_INIT, L"UIDEF:XML_INIT"},
        {built.LAYOUT.part_main_bottom, L"LAYOUT:part_main_bottom"},
        {built.LAYOUTGLOBAL.part_main_bottom, L"LAYOUTGLOBAL:part_main_bottom"},
        {built.SMENUEX.menu_tray, L"SMENUEX:menu_tray"},
        {built.PNG.BTN_HELP, L"PNG:BTN_HELP"},
        {built.LANGGLOBAL.en, L"LANGGLOBAL:en"},
        {built.PNGSYSTEM.SYS_SPIN_UP, L"PNGSYSTEM:SYS_SPIN_UP"},
    };
    for (const auto& c : kCases) EXPECT_STREQ(c.built, c.want);
}

}  // namespace
