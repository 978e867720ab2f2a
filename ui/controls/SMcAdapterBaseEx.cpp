/*
 * Keeps the selected row indices in one list, which clicks, ranges and frames rewrite before
 * notifying the observers, except for a toggle, which leaves the repaint to its caller.
 */
#include "controls/SMcAdapterBaseEx.h"

#include <algorithm>

namespace SOUI {

void SMcAdapterBaseEx::FillRange(int from, int to)
{
    m_selection.clear();
    const int step = from <= to ? 1 : -1;
    // The end test follows the push, so equal ends give one row, and 5 to 3 gives 5, 4, 3.
    for (int r = from;; r += step) {
        m_selection.push_back(r);
        if (r == to) break;
    }
}

void SMcAdapterBaseEx::ToggleSelection(int row)
{
    auto it = std::find(m_selection.begin(), m_selection.end(), row);
    if (it != m_selection.end()) m_selection.erase(it);
    else m_selection.push_back(row);
}

void SMcAdapterBaseEx::SelectRange(int row)
{
    if (m_selection.empty()) return;
    // The last entry is passed by value, as FillRange empties the list first.
    FillRange(m_selection.back(), row);
    notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::SelectOnly(int row)
{
    m_selection.assign(1, row);
    notifyDataSetInvalidated();
}

bool SMcAdapterBaseEx::IsSelected(int row)
{
    return std::find(m_selection.begin(), m_selection.end(), row) != m_selection.end();
}

void SMcAdapterBaseEx::SetAnchor(int row)
{
    m_anchor = row;
    m_selection.assign(1, row);
    notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::ExtendSelection(int row)
{
    if (row == -1 || m_selection.empty()) return;
    const int last = getCount() - 1;
    if (m_selection.front() == -1) {
        if (row >= last) {
            m_selection.front() = row;
            notifyDataSetInvalidated();
            return;
        }
        // A frame that began below the rows starts at the last row.
        m_selection.front() = last;
    }
    // After a start off the rows the anchor is -1 and the first entry replaces it: with last row
    // 9, reaching row 6 selects 9, 8, 7, 6.
    const int start = m_anchor != -1 ? m_anchor : m_selection.front();
    FillRange(start, row);
    notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::DropSelection(int position)
{
    // A drop off the rows, or before a row that is itself selected, is ignored.
    if (position == -1 || IsSelected(position)) return;
    if (CanMove(position, m_selection)) notifyDataSetInvalidated();
}

}  // namespace SOUI
