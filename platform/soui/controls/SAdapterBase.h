#pragma once
// List-view plumbing: the adapter interfaces that feed rows (ILvAdapter, and IMcAdapter
// for several columns), the data-set observer a list registers with its adapter, the
// default implementation LvAdatperImpl (observer list, notifications, optional slots),
// and the row locators that give row heights and positions: SListViewItemLocatorFix
// (one height) and SListViewItemLocatorFlex (a height per row, with a default).
#include <algorithm>
#include <vector>

#include <pugixml.hpp>

#include "controls/SHeaderCtrl.h"
#include "core/SLayoutSize.h"
#include "soui/render/SObjRef.h"

namespace SOUI {

class SItemPanel;

struct ILvDataSetObserver : IObjRef {
    virtual void onChanged() = 0;          // the rows changed: rebuild now
    virtual void onInvalidated() = 0;      // the rows must be rebuilt before the next paint
    virtual void OnItemChanged(int iItem) = 0;
};

struct ILvAdapter : IObjRef {
    virtual void registerDataSetObserver(ILvDataSetObserver* observer) = 0;
    virtual void unregisterDataSetObserver(ILvDataSetObserver* observer) = 0;
    virtual int getCount() = 0;
    // Fills a row panel for a row; the template element describes the row.
    virtual void GetView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) = 0;
    virtual int getItemViewType(int position, DWORD dwState) = 0;
    virtual int getViewTypeCount() = 0;
    virtual SIZE getViewDesiredSize(int position, SItemPanel* pItem, LPCRECT prcContainer) = 0;
    virtual bool isEmpty() = 0;
    virtual ULONG_PTR getItemData(int position) = 0;
    virtual SStringW getItemDesc(int position) = 0;
    virtual void InitByTemplate(pugi::xml_node xmlTemplate) = 0;
    virtual int getItemId(int position) = 0;
    virtual int getItemViewType(int position) = 0;
};

struct IMcAdapter : ILvAdapter {
    virtual SStringW GetColumnName(int iCol) const = 0;
    virtual bool IsColumnVisible(int iCol) const { return true; }
    // Sorts by a column; false leaves the rows and the header's sort flags as they are.
    virtual bool OnSort(int iCol, SHDSORTFLAG* stFlags, int nCols) { return false; }
};

// Observer list, notifications and the default row operations over an adapter
// interface (ILvAdapter or one derived from it).
template <class BaseInterface>
class LvAdatperImpl : public BaseInterface {
public:
    ~LvAdatperImpl() override
    {
        for (ILvDataSetObserver* o : m_observers) o->Release();
    }
    void registerDataSetObserver(ILvDataSetObserver* observer) override
    {
        if (!observer || std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end()) return;
        observer->AddRef();
        m_observers.push_back(observer);
    }
    void unregisterDataSetObserver(ILvDataSetObserver* observer) override
    {
        auto it = std::find(m_observers.begin(), m_observers.end(), observer);
        if (it == m_observers.end()) return;
        m_observers.erase(it);
        observer->Release();
    }
    void notifyDataSetChanged()
    {
        for (ILvDataSetObserver* o : Copy()) o->onChanged();
    }
    void notifyDataSetInvalidated()
    {
        for (ILvDataSetObserver* o : Copy()) o->onInvalidated();
    }
    void notifyItemDataChanged(int iItem)
    {
        for (ILvDataSetObserver* o : Copy()) o->OnItemChanged(iItem);
    }
    int getItemViewType(int position, DWORD) override { return getItemViewType(position); }
    int getItemViewType(int) override { return 0; }
    int getViewTypeCount() override { return 1; }
    SIZE getViewDesiredSize(int position, SItemPanel* pItem, LPCRECT prcContainer) override;
    bool isEmpty() override { return this->getCount() <= 0; }
    ULONG_PTR getItemData(int) override { return 0; }
    SStringW getItemDesc(int) override { return SStringW(); }
    void InitByTemplate(pugi::xml_node) override {}
    int getItemId(int position) override { return position; }
    int ObserverCount() const { return static_cast<int>(m_observers.size()); }

private:
    std::vector<ILvDataSetObserver*> Copy() const { return m_observers; }  // an observer may unregister itself
    std::vector<ILvDataSetObserver*> m_observers;
};

// The row panel's own desired size (defined with SItemPanel, which it needs).
SIZE ItemPanelDesiredSize(SItemPanel* pItem, LPCRECT prcContainer);

template <class BaseInterface>
SIZE LvAdatperImpl<BaseInterface>::getViewDesiredSize(int, SItemPanel* pItem, LPCRECT prcContainer)
{
    return ItemPanelDesiredSize(pItem, prcContainer);
}

// ---- row locators ---------------------------------------------------------------------------
struct IListViewItemLocator : IObjRef {
    virtual void SetAdapter(ILvAdapter* adapter) = 0;
    virtual void OnDataSetChanged() = 0;
    virtual bool IsFixHeight() const = 0;
    virtual int GetItemHeight(int iItem) const = 0;
    virtual void SetItemHeight(int iItem, int nHeight) = 0;
    virtual int GetTotalHeight() = 0;
    // The top of a row (dividers included) and the row at a position of the content.
    virtual int Item2Position(int iItem) = 0;
    virtual int Position2Item(int position) = 0;
    virtual int GetScrollLineSize() const = 0;
    virtual int GetDividerSize() const = 0;
    virtual void SetScale(int scale) = 0;
    virtual int GetScale() const = 0;
};

class SListViewItemLocatorFix : public TObjRefImpl<IListViewItemLocator> {
public:
    SListViewItemLocatorFix(SLayoutSize nItemHei, SLayoutSize nDividerSize = SLayoutSize());
    void SetAdapter(ILvAdapter* adapter) override { m_adapter = adapter; }
    void OnDataSetChanged() override {}
    bool IsFixHeight() const override { return true; }
    int GetItemHeight(int) const override { return m_nItemHeight.toPixelSize(m_nScale); }
    void SetItemHeight(int, int) override {}
    int GetTotalHeight() override;
    int Item2Position(int iItem) override { return iItem * (GetItemHeight(0) + GetDividerSize()); }
    int Position2Item(int position) override;
    int GetScrollLineSize() const override { return GetItemHeight(0); }
    int GetDividerSize() const override { return m_nDividerSize.toPixelSize(m_nScale); }
    void SetScale(int scale) override { m_nScale = scale; }
    int GetScale() const override { return m_nScale; }

private:
    SLayoutSize m_nItemHeight, m_nDividerSize;
    CAutoRefPtr<ILvAdapter> m_adapter;
    int m_nScale = 100;
};

class SListViewItemLocatorFlex : public TObjRefImpl<IListViewItemLocator> {
public:
    SListViewItemLocatorFlex(SLayoutSize nItemHei, SLayoutSize nDividerSize = SLayoutSize());
    void SetAdapter(ILvAdapter* adapter) override;
    void OnDataSetChanged() override;
    bool IsFixHeight() const override { return false; }
    int GetItemHeight(int iItem) const override;
    void SetItemHeight(int iItem, int nHeight) override;
    int GetTotalHeight() override;
    int Item2Position(int iItem) override;
    int Position2Item(int position) override;
    int GetScrollLineSize() const override { return m_nItemHeight.toPixelSize(m_nScale); }
    int GetDividerSize() const override { return m_nDividerSize.toPixelSize(m_nScale); }
    void SetScale(int scale) override;
    int GetScale() const override { return m_nScale; }

private:
    void Rebuild();  // prefix sums of the tops, when the heights changed
    SLayoutSize m_nItemHeight, m_nDividerSize;
    CAutoRefPtr<ILvAdapter> m_adapter;
    std::vector<int> m_heights;  // -1: the default height
    std::vector<int> m_tops;     // count + 1 entries
    bool m_dirty = true;
    int m_nScale = 100;
};

}  // namespace SOUI
