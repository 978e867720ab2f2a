#pragma once
// The two name tables. Code never spells a control name or a resource name inline:
//   ControlNames.btn_close                 -> L"btn_close"  (a row of ControlNameTable)
//   ResourceNameTable.LAYOUT.XML_TIP       -> L"LAYOUT:XML_TIP"
// ControlNameTable holds the named-ID rows (name, id), sorted by name in ordinal
// order, that start-up hands to the toolkit (SApplication::InitXmlNamedID with
// bSorted TRUE); the toolkit finds a layout name's id by binary search over them.
// Both tables are constant data, complete before the entry point runs.
#include "core/SNamedValue.h"

// ---- control names (one X per row, in table order) --------------------------------------------
#define BV_CONTROL_NAMES(X)                                                                            \
    X(_name_start) X(btn_add_file) X(btn_add_folder) X(btn_area_identify_file) X(btn_close)            \
    X(btn_customer) X(btn_height_down) X(btn_height_up) X(btn_id3help) X(btn_max) X(btn_menu)          \
    X(btn_min) X(btn_no) X(btn_ok) X(btn_open_input_folder) X(btn_open_output_dir) X(btn_restore)      \
    X(btn_select_accomp) X(btn_select_vocals) X(btn_set_output_dir) X(btn_supress_accomp)              \
    X(btn_supress_vocals) X(btn_task_clear) X(btn_task_control) X(btn_task_delete)                     \
    X(btn_task_start_all) X(btn_update) X(btn_volume_down) X(btn_volume_up) X(btn_web)                 \
    X(btn_width_down) X(btn_width_up) X(cbbx_out_channel) X(cbbx_out_quality) X(cbbx_out_samplerate)   \
    X(cbx_audio_decoder) X(cbx_video_dimension) X(cbx_video_fps) X(combo_output_dir)                   \
    X(combo_output_ext) X(company) X(custom_output) X(customer) X(durationWnd) X(edit_big_title)       \
    X(edit_custom_output_dir) X(edit_height) X(edit_id3_album) X(edit_id3_artist) X(edit_id3_date)     \
    X(edit_id3_style) X(edit_id3_title) X(edit_out_volume) X(edit_width) X(filename) X(filenameWnd)    \
    X(filenametip) X(filesize) X(filesizeWnd) X(icon_file) X(img_id3tag) X(img_tip) X(musicduration)   \
    X(none_task_wnd) X(operationWnd) X(part_bottom) X(part_caption) X(part_option_audio)               \
    X(part_option_video) X(part_task_list) X(pgrs_process) X(progressWnd) X(sldr_out_volume)           \
    X(splt_task_list) X(task_num) X(task_wnd) X(taskprogress) X(taskprogressVal) X(taskstatus)         \
    X(templateWnd) X(text_title) X(title_name) X(txt_nmb) X(txt_tip) X(ui_ad) X(version) X(website)    \
    X(wnd_content) X(wnd_custom_resolution) X(wnd_tip)

namespace NameTableDetail {
#define BV_COUNT_ROW(n) +1
inline constexpr int kControlNameCount = 0 BV_CONTROL_NAMES(BV_COUNT_ROW);
#undef BV_COUNT_ROW
}  // namespace NameTableDetail

// The named-ID rows, sorted; ControlNameTableSize of them.
extern const SOUI::SNamedID::NAMEDVALUE ControlNameTable[NameTableDetail::kControlNameCount];
inline constexpr int ControlNameTableSize = NameTableDetail::kControlNameCount;

// The name list: one pointer per row to that row's name.
struct ControlNameList {
#define BV_NAME_FIELD(n) const wchar_t* n;
    BV_CONTROL_NAMES(BV_NAME_FIELD)
#undef BV_NAME_FIELD
};
extern const ControlNameList ControlNames;

// ---- resource names, grouped by resource type ---------------------------------------------------
#define BV_RES_UIDEF(X) X(XML_INIT)
#define BV_RES_LAYOUT(X)                                                                          \
    X(XML_MAINWND) X(XML_TIP) X(XML_TIP_TASKFINIESHED) X(part_option_audio) X(part_option_video)  \
    X(part_task_list) X(dlg_tip_initialize) X(part_main_caption) X(part_main_bottom)
#define BV_RES_SMENUEX(X) X(menu) X(menu_empty) X(XML_MENU_PAGE) X(menu_tray)
#define BV_RES_values(X) X(string) X(color) X(skin) X(style)
#define BV_RES_PNG(X)                                                                              \
    X(FLOW_BG) X(FLOW_MENU_ITEM) X(FLOW_MENU_BG) X(FLOW_MENU_ICON) X(TRAY_ITEM) X(TRAY_BG)         \
    X(BTN_SELECT_ACCOMP) X(BTN_SELECT_VOCALS) X(BTN_ADD_FILE) X(BTN_ADD_FOLDER)                    \
    X(BTN_TASK_START_ALL) X(BTN_TASK_STOP_ALL) X(BTN_AREA_IDENTIFY_FILE)                           \
    X(BTN_AREA_IDENTIFY_FILE_DROP) X(IMG_DELIMITER) X(BKG_DARK) X(IMG_ID3TAG) X(IMG_SETTINGS)      \
    X(BKG_EDIT_INPUT) X(BKG_EDIT2_INPUT) X(BTN_TASK_CLEAR) X(BTN_TASK_START) X(BTN_TASK_PAUSE)     \
    X(BTN_TASK_DELETE) X(BTN_OPEN_FOLDER) X(BKG_DROPDOWN_BOX) X(BTN_DROPDOWN) X(BKG_DROPDOWN_ITEM) \
    X(BKG_DROPDOWN_ITEM_CHECK) X(BTN_SET_OUTPUT_DIR) X(BTN_SCROLLBAR) X(BKG_BLANK) X(IMG_LINE)     \
    X(IMG_TASK_SUCCESS) X(IMG_TASK_FAILED) X(IMG_FINISHED) X(BTN_PURPLE) X(BKG_PROGRESS)           \
    X(IMG_PROGRESS) X(BKG_WHITE) X(IMG_FAILED) X(BTN_WHITE) X(BTN_CLOSE_GREY) X(BTN_HELP)
#define BV_RES_dlg_main(X)                                                                         \
    X(btn_gnr_bkgnd) X(btn_gnr_vocal) X(btn_supress_vocal) X(btn_supress_bkgnd) X(sldr_full)       \
    X(sldr_empty) X(sldr_thumb) X(btn_up) X(btn_down) X(btn_close_task) X(btn_restart_task)        \
    X(img_list_audio) X(img_list_video)
#define BV_RES_main_part_option(X) X(icon_audio) X(icon_id3) X(icon_option) X(icon_video)
#define BV_RES_dlg_tip_initialize(X) X(bg_banner) X(pgrs_empty) X(pgrs_full)
#define BV_RES_ICON(X) X(ICON_LOGO)
#define BV_RES_XML(X) X(SYS_XML_SKIN) X(SYS_XML_EDITMENU) X(SYS_XML_MSGBOX)
#define BV_RES_UIDEFGLOBAL(X) X(global_skin) X(global_style) X(global_theme_style) X(global_color)
#define BV_RES_LANGGLOBAL(X) X(en)
#define BV_RES_LAYOUTGLOBAL(X)                                                                     \
    X(XML_ABOUTUS) X(XML_TIP) X(dlg_mask) X(dlg_toast) X(dlg_tooltip) X(part_main_caption)         \
    X(part_main_caption_ovs) X(part_main_bottom) X(part_main_bottom_ovs) X(menu_empty)             \
    X(menu_caption_ovs)
#define BV_RES_PNGGLOBAL(X)                                                                        \
    X(COLOR_WHITE) X(COLOR_GRAY) X(COLOR_GRAY_LIGHT) X(BG_MENU) X(bg_menu_round)                   \
    X(bg_menu_item_round) X(BG_CHECKBOX) X(BG_RADIO) X(BG_RADIO_FOCUS) X(BTN_COMBOBOX_PNG)         \
    X(BG_CBB_LISTITEM) X(SCROLL_BAR) X(sb_no_bkgnd) X(BG_PROGRESS_EMPTY) X(BG_PROGRESS_POS)        \
    X(BG_SLIDERBAR) X(BG_POS_SLIDERBAR) X(BTN_SLIDERBAR) X(BTN_NORMAL) X(BTN_STRONG) X(BTN_DEGREE) \
    X(BG_DEGREE_EMPTY) X(BG_DEGREE_SELECT) X(BG_DEGREE_POS) X(BG_SHADOWROUND) X(BG_SHADOWBORDER)   \
    X(BG_BORDER_GRAY) X(BG_LINE_BOTTOM) X(BG_LINE_BOTTOM_GRAY_LIGHT) X(loading_dotted)             \
    X(loading_dotted_black) X(btn_main_close_black) X(btn_max_black) X(btn_min_black)              \
    X(btn_restore_black) X(btn_menu_black) X(BTN_MAIN_CLOSE) X(BTN_MAIN_CLOSE_v3) X(BTN_MAXIMIZE)  \
    X(BTN_MAXIMIZE_v3) X(BTN_MINIMIZE) X(BTN_MINIMIZE_v3) X(BTN_RESTORE) X(BTN_RESTORE_v3)         \
    X(BTN_MENU) X(BTN_MENU_v3) X(btn_web_black) X(btn_customer_black) X(btn_update_black)          \
    X(BTN_WEB) X(BTN_CUSTOMER) X(BTN_UPDATE) X(ICON_YES) X(ICON_SUCCESS) X(ICON_FAIL)              \
    X(btn_normal_v2) X(btn_strong_v2) X(btn_normal_blackv2) X(btn_strong_blackv2) X(bkg_load_fail) \
    X(bkg_load_fail_black) X(btn_loadclose) X(btn_loadclose_black)
#define BV_RES_PNGSYSTEM(X)                                                                        \
    X(SYS_BORDER) X(SYS_CHECKBOX) X(SYS_RADIO) X(SYS_FOCUS_CHECKBOX) X(SYS_FOCUS_RADIO)            \
    X(SYS_DROPBTN) X(SYS_SCROLLBAR) X(SYS_TREE_CHECKBOX) X(SYS_TREE_TOGGLE) X(SYS_TREE_LINES)      \
    X(SYS_HEADER) X(SYS_SPLIT_VERT) X(SYS_SPLIT_HORZ) X(SYS_PROG_BKGND) X(SYS_PROG_BAR)            \
    X(SYS_VERT_PROG_BKGND) X(SYS_VERT_PROG_BAR) X(SYS_SLIDER_THUMB) X(SYS_TAB_PAGE)                \
    X(SYS_BTN_MINIMIZE) X(SYS_BTN_RESTORE) X(SYS_BTN_CLOSE) X(SYS_BTN_MAXIMIZE) X(SYS_MENU_CHECK)  \
    X(SYS_MENU_ARROW) X(SYS_MENU_SEP) X(SYS_MENU_BORDER) X(SYS_MENU_SKIN) X(SYS_ICONS)             \
    X(SYS_WND_BKGND) X(SYS_BTN_PREV) X(SYS_BTN_NEXT) X(SYS_SPIN_DOWN) X(SYS_SPIN_UP)

// Every group, in table order: X(group type, its name list).
#define BV_RESOURCE_GROUPS(X)                                                                    \
    X(UIDEF, BV_RES_UIDEF) X(LAYOUT, BV_RES_LAYOUT) X(SMENUEX, BV_RES_SMENUEX)                   \
    X(values, BV_RES_values) X(PNG, BV_RES_PNG) X(dlg_main, BV_RES_dlg_main)                     \
    X(main_part_option, BV_RES_main_part_option) X(dlg_tip_initialize, BV_RES_dlg_tip_initialize) \
    X(ICON, BV_RES_ICON) X(XML, BV_RES_XML) X(UIDEFGLOBAL, BV_RES_UIDEFGLOBAL)                   \
    X(LANGGLOBAL, BV_RES_LANGGLOBAL) X(LAYOUTGLOBAL, BV_RES_LAYOUTGLOBAL)                       \
    X(PNGGLOBAL, BV_RES_PNGGLOBAL) X(PNGSYSTEM, BV_RES_PNGSYSTEM)

struct ResourceNames {
#define BV_RES_FIELD(n) const wchar_t* n;
#define BV_RES_GROUP(type, list) struct type##_group { list(BV_RES_FIELD) } type;
    BV_RESOURCE_GROUPS(BV_RES_GROUP)
#undef BV_RES_GROUP
#undef BV_RES_FIELD
};
extern const ResourceNames ResourceNameTable;

// ---- builders ------------------------------------------------------------------------------------
// The tables above are constant data, ready before the entry point runs; these fill a
// table of the same shape at run time, as generated code would, and nothing in the
// program needs them. InitControlNameTable points every field of names at its row's
// name in ControlNameTable; InitResourceNameTable sets every field of table to its
// "type:name" text.
void InitControlNameTable(ControlNameList& names);
void InitResourceNameTable(ResourceNames& table);
