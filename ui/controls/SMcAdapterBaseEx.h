#pragma once
// The adapter of the program's multi-column list view: IMcAdapterEx adds the
// operations of a multiple-row selection (toggle, range, frame, anchor, drop) to the
// toolkit's multi-column adapter; SMcAdapterBaseEx keeps that selection as a list of
// row indices for concrete adapters, which supply the rows (getCount, GetView,
// GetColumnName) and CanMove.
//
// The selection lists rows in the order they were added; an entry -1 marks a frame
// selection that began off the rows. The anchor is the row of the last SetAnchor.
#include <vector>

#include "controls/SAdapterBase.h"

namespace SOUI {

struct IMcAdapterEx : IMcAdapter {
    // Adds the row to the selection, or removes it when it is there. No notification.
    virtual void ToggleSelection(int row) = 0;
    // From the last selected row to row, inclusive.
    virtual void SelectRange(int row) = 0;
    virtual void ClearSelection() = 0;
    virtual void SelectOnly(int row) = 0;
    virtual bool IsSelected(int row) = 0;
    // A plain press: the anchor and the whole selection become row (-1 off the rows).
    virtual void SetAnchor(int row) = 0;
    // A frame drawn from the anchor reaches row.
    virtual void ExtendSelection(int row) = 0;
    virtual void OnSelectionEnd() = 0;
    // The selected rows were dragged to position (the row they go before).
    virtual void DropSelection(int position) = 0;
    // Moves the selected rows to position; true when the list must redraw.
    virtual bool CanMove(int position, const std::vector<int>& selection) = 0;
    virtual const std::vector<int>& GetSelection() = 0;
};

class SMcAdapterBaseEx : public TObjRefImpl<LvAdatperImpl<IMcAdapterEx>> {
public:
    SMcAdapterBaseEx() = default;
    ~SMcAdapterBaseEx() override = default;

    bool OnSort(int iCol, SHDSORTFLAG* stFlags, int nCols) override { return false; }
    void ToggleSelection(int row) override;
    void SelectRange(int row) override;
    void ClearSelection() override { m_selection.clear(); }
    void SelectOnly(int row) override;
    bool IsSelected(int row) override;
    void SetAnchor(int row) override;
    void ExtendSelection(int row) override;
    void OnSelectionEnd() override {}
    void DropSelection(int position) override;
    const std::vector<int>& GetSelection() override { return m_selection; }

protected:
    // Empties the selection and fills it from `from` to `to` inclusive, in that direction.
    void FillRange(int from, int to);

    std::vector<int> m_selection;
    int m_anchor = -1;
};

}  // namespace SOUI
