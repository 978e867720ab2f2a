#include "NameTables.h"

#include <cstddef>

// The rows are written in ordinal order of their names; the ids follow the row order
// from 65536 (no code depends on their values). The ui tests check the order.
namespace {
constexpr int kIdBase = __COUNTER__;
}  // namespace

const SOUI::SNamedID::NAMEDVALUE ControlNameTable[NameTableDetail::kControlNameCount] = {
#define BV_ROW(n) {L"" #n, 65535 + (__COUNTER__ - kIdBase - 1)},
    BV_CONTROL_NAMES(BV_ROW)
#undef BV_ROW
};

const ControlNameList ControlNames = {
#define BV_NAME_PTR(n) ControlNameTable[offsetof(ControlNameList, n) / sizeof(const wchar_t*)].strName,
    BV_CONTROL_NAMES(BV_NAME_PTR)
#undef BV_NAME_PTR
};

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
