/*
 * Expands the name lists of the header into two constant tables, and offers functions that fill
 * tables of the same shape at run time. Control rows, fields and pointers come from one list, so a
 * name's position is the same in each and serves as its index. The run-time filling finds control
 * names by search instead, which depends on the rows being sorted.
 */
#include "NameTables.h"

#include <cstddef>
#include <cwchar>

// The rows are written in ordinal order of their names; the ids follow the row order
// from 65536 (no code depends on their values). The ui tests check the order.
namespace {
// Takes the counter's value just before the rows, so earlier uses of __COUNTER__ do not shift the
// ids: the first row gets 65535 + 0, the second 65535 + 1.
constexpr int kIdBase = __COUNTER__;
}  // namespace

const SOUI::SNamedID::NAMEDVALUE ControlNameTable[NameTableDetail::kControlNameCount] = {
#define BV_ROW(n) {L"" #n, 65535 + (__COUNTER__ - kIdBase - 1)},
    BV_CONTROL_NAMES(BV_ROW)
#undef BV_ROW
};

// A field's offset divided by the pointer size is its row: btn_close is the fifth name, so with
// 8-byte pointers 32 / 8 gives row 4.
const ControlNameList ControlNames = {
#define BV_NAME_PTR(n) ControlNameTable[offsetof(ControlNameList, n) / sizeof(const wchar_t*)].strName,
    BV_CONTROL_NAMES(BV_NAME_PTR)
#undef BV_NAME_PTR
};

// The type is pasted onto BV_RES_ENTRY_ to pick the macro that writes its prefix, so a new group
// needs its own entry macro here. Values are matched to fields by position.
const ResourceNames ResourceNameTable = {
#define BV_RES_GROUP(type, list) {list(BV_RES_ENTRY_##type)},
// Each group's entries are "type:name" literals.
#define BV_RES_ENTRY_UIDEF(n) L"UIDEF:" #n,
#define BV_RES_ENTRY_LAYOUT(n) L"LAYOUT:" #n,
#define BV_RES_ENTRY_SMENUEX(n) L"SMENUEX:" #n,
#define BV_RES_ENTRY_values(n) L"values:" #n,
#define BV_RES_ENTRY_PNG(n) L"PNG:" #n,
#define BV_RES_ENTRY_dlg_main(n) L"dlg_main:" #n,
#define BV_RES_ENTRY_main_part_option(n) L"main_part_option:" #n,
#define BV_RES_ENTRY_dlg_tip_initialize(n) L"dlg_tip_initialize:" #n,
#define BV_RES_ENTRY_ICON(n) L"ICON:" #n,
#define BV_RES_ENTRY_XML(n) L"XML:" #n,
#define BV_RES_ENTRY_UIDEFGLOBAL(n) L"UIDEFGLOBAL:" #n,
#define BV_RES_ENTRY_LANGGLOBAL(n) L"LANGGLOBAL:" #n,
#define BV_RES_ENTRY_LAYOUTGLOBAL(n) L"LAYOUTGLOBAL:" #n,
#define BV_RES_ENTRY_PNGGLOBAL(n) L"PNGGLOBAL:" #n,
#define BV_RES_ENTRY_PNGSYSTEM(n) L"PNGSYSTEM:" #n,
    BV_RESOURCE_GROUPS(BV_RES_GROUP)
};

namespace {

// The row of a name, by binary search over the sorted rows; -1 when it is not there.
int RowOf(const wchar_t* name)
{
    int lo = 0, hi = ControlNameTableSize - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        // wcscmp compares code by code, which is the order the search relies on; a row out of
        // place could be missed.
        const int order = std::wcscmp(ControlNameTable[mid].strName, name);
        if (order == 0) return mid;
        if (order < 0) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

}  // namespace

void InitControlNameTable(ControlNameList& names)
{
// The braces give each expansion its own row variable.
#define BV_FILL_NAME(n)                                   \
    {                                                     \
        const int row = RowOf(L"" #n);                    \
        names.n = row < 0 ? nullptr : ControlNameTable[row].strName; \
    }
    BV_CONTROL_NAMES(BV_FILL_NAME)
#undef BV_FILL_NAME
}

void InitResourceNameTable(ResourceNames& table)
{
#define BV_FILL_ENTRY(group, n) table.group.n = L"" #group ":" #n;
#define BV_FILL_GROUP(type, list) list(BV_FILL_ENTRY_##type)
#define BV_FILL_ENTRY_UIDEF(n) BV_FILL_ENTRY(UIDEF, n)
#define BV_FILL_ENTRY_LAYOUT(n) BV_FILL_ENTRY(LAYOUT, n)
#define BV_FILL_ENTRY_SMENUEX(n) BV_FILL_ENTRY(SMENUEX, n)
#define BV_FILL_ENTRY_values(n) BV_FILL_ENTRY(values, n)
#define BV_FILL_ENTRY_PNG(n) BV_FILL_ENTRY(PNG, n)
#define BV_FILL_ENTRY_dlg_main(n) BV_FILL_ENTRY(dlg_main, n)
#define BV_FILL_ENTRY_main_part_option(n) BV_FILL_ENTRY(main_part_option, n)
#define BV_FILL_ENTRY_dlg_tip_initialize(n) BV_FILL_ENTRY(dlg_tip_initialize, n)
#define BV_FILL_ENTRY_ICON(n) BV_FILL_ENTRY(ICON, n)
#define BV_FILL_ENTRY_XML(n) BV_FILL_ENTRY(XML, n)
#define BV_FILL_ENTRY_UIDEFGLOBAL(n) BV_FILL_ENTRY(UIDEFGLOBAL, n)
#define BV_FILL_ENTRY_LANGGLOBAL(n) BV_FILL_ENTRY(LANGGLOBAL, n)
#define BV_FILL_ENTRY_LAYOUTGLOBAL(n) BV_FILL_ENTRY(LAYOUTGLOBAL, n)
#define BV_FILL_ENTRY_PNGGLOBAL(n) BV_FILL_ENTRY(PNGGLOBAL, n)
#define BV_FILL_ENTRY_PNGSYSTEM(n) BV_FILL_ENTRY(PNGSYSTEM, n)
    BV_RESOURCE_GROUPS(BV_FILL_GROUP)
}
