/*
 * Maps rows to pixel positions in a list's content and back, and asks a row panel for its desired
 * size. The fixed locator works from one step, row height plus divider. The flexible one keeps a
 * height per row and a table of row tops: changes only mark the table dirty, and the next position
 * query rebuilds it. A change in the row count must reach OnDataSetChanged, which sizes the
 * heights to the adapter's count.
 */
#include "controls/SAdapterBase.h"

#include "controls/SItemPanel.h"

namespace SOUI {

SIZE ItemPanelDesiredSize(SItemPanel* pItem, LPCRECT prcContainer)
{
    const int width = prcContainer ? prcContainer->right - prcContainer->left : -1;
    return pItem ? static_cast<SIZE>(pItem->GetDesiredSize(width, -1)) : SIZE{0, 0};
}

// ---- fixed heights --------------------------------------------------------------------------
SListViewItemLocatorFix::SListViewItemLocatorFix(SLayoutSize nItemHei, SLayoutSize nDividerSize)
    : m_nItemHeight(nItemHei), m_nDividerSize(nDividerSize)
{
}

int SListViewItemLocatorFix::GetTotalHeight()
{
    const int count = m_adapter ? m_adapter->getCount() : 0;
    if (count <= 0) return 0;
    // No divider follows the last row: 3 rows of 20 with dividers of 2 give 3 * 22 - 2 = 64.
    return count * (GetItemHeight(0) + GetDividerSize()) - GetDividerSize();
}

int SListViewItemLocatorFix::Position2Item(int position)
{
    const int count = m_adapter ? m_adapter->getCount() : 0;
    if (count <= 0 || position < 0) return -1;
    // At least 1, so zero sizes cannot divide by zero. A divider counts with the row above it:
    // with a step of 22, position 21 is still row 0.
    const int step = std::max(1, GetItemHeight(0) + GetDividerSize());
    const int item = position / step;
    return item < count ? item : -1;
}

// ---- flexible heights -----------------------------------------------------------------------
SListViewItemLocatorFlex::SListViewItemLocatorFlex(SLayoutSize nItemHei, SLayoutSize nDividerSize)
    : m_nItemHeight(nItemHei), m_nDividerSize(nDividerSize)
{
}

void SListViewItemLocatorFlex::SetAdapter(ILvAdapter* adapter)
{
    m_adapter = adapter;
    OnDataSetChanged();
}

void SListViewItemLocatorFlex::OnDataSetChanged()
{
    const int count = m_adapter ? m_adapter->getCount() : 0;
    // Forgets the recorded heights, so every row has the default until SetItemHeight is called
    // again.
    m_heights.assign(static_cast<size_t>(std::max(0, count)), -1);
    m_dirty = true;
}

void SListViewItemLocatorFlex::SetScale(int scale)
{
    m_nScale = scale;
    m_dirty = true;
}

int SListViewItemLocatorFlex::GetItemHeight(int iItem) const
{
    if (iItem < 0 || iItem >= static_cast<int>(m_heights.size()) || m_heights[static_cast<size_t>(iItem)] < 0)
        return m_nItemHeight.toPixelSize(m_nScale);
    return m_heights[static_cast<size_t>(iItem)];
}

void SListViewItemLocatorFlex::SetItemHeight(int iItem, int nHeight)
{
    if (iItem < 0 || iItem >= static_cast<int>(m_heights.size())) return;
    if (m_heights[static_cast<size_t>(iItem)] == nHeight) return;
    m_heights[static_cast<size_t>(iItem)] = nHeight;
    m_dirty = true;
}

void SListViewItemLocatorFlex::Rebuild()
{
    if (!m_dirty) return;
    const int div = GetDividerSize();
    m_tops.assign(m_heights.size() + 1, 0);
    // The extra last entry is the end of the content: heights 30 and 20 with a divider of 2 give
    // tops 0, 32, 54.
    for (size_t i = 0; i < m_heights.size(); ++i) m_tops[i + 1] = m_tops[i] + GetItemHeight(static_cast<int>(i)) + div;
    m_dirty = false;
}

int SListViewItemLocatorFlex::GetTotalHeight()
{
    Rebuild();
    if (m_heights.empty()) return 0;
    return m_tops.back() - GetDividerSize();
}

int SListViewItemLocatorFlex::Item2Position(int iItem)
{
    Rebuild();
    if (iItem < 0) return 0;
    if (iItem >= static_cast<int>(m_heights.size())) return m_tops.empty() ? 0 : m_tops.back();
    return m_tops[static_cast<size_t>(iItem)];
}

int SListViewItemLocatorFlex::Position2Item(int position)
{
    Rebuild();
    if (m_heights.empty() || position < 0 || position >= m_tops.back()) return -1;
    // The last top at or before the position.
    auto it = std::upper_bound(m_tops.begin(), m_tops.end(), position);
    // With tops 0, 32, 54, position 32 finds the 54 at index 2, hence row 1.
    return static_cast<int>(it - m_tops.begin()) - 1;
}

}  // namespace SOUI
