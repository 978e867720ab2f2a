/*
 * Adds construction, comparison and arithmetic to the plain Win32 structures. The classes add no
 * data of their own and convert from the plain structures, so both kinds mix freely in calls.
 * Rectangles are half open: right and bottom lie just outside, which makes the width right - left
 * and lets neighbours share an edge without overlapping. Nothing keeps the sides in order, so a
 * rectangle may become inverted and then counts as empty.
 */
#pragma once
// Small value types over POINT, SIZE and RECT with the helpers the toolkit's code uses.
#include <algorithm>

#include "win32/Types.h"

namespace SOUI {

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x_, int y_) : POINT{x_, y_} {}
    CPoint(const POINT& p) : POINT(p) {}
    bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
    bool operator!=(const POINT& o) const { return !(*this == o); }
    CPoint operator+(const POINT& o) const { return CPoint(x + o.x, y + o.y); }
    CPoint operator-(const POINT& o) const { return CPoint(x - o.x, y - o.y); }
    void Offset(int dx, int dy) { x += dx; y += dy; }
};

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
    CSize(const SIZE& s) : SIZE(s) {}
    bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(const SIZE& o) const { return !(*this == o); }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // Takes a corner and a size, not two corners.
    CRect(const POINT& pt, const SIZE& sz) : RECT{pt.x, pt.y, pt.x + sz.cx, pt.y + sz.cy} {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the half: the centre of 0 to 5 is 2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Inverted rectangles count as empty too. IsRectNull is stricter: (3,3,3,3) is empty but not
    // null.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // With left 0 and right 10, x = 9 is inside and x = 10 is not.
    bool PtInRect(const POINT& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(const POINT& p) { OffsetRect(p.x, p.y); }
    // Moves the top left corner to the point and keeps the size.
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
    // Here r holds four margins, not a position: (10,10,20,20) inflated by (1,2,3,4) becomes
    // (9,8,23,24).
    void InflateRect(const RECT& r) { left -= r.left; top -= r.top; right += r.right; bottom += r.bottom; }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    // Margins larger than the rectangle invert it: a width of 10 less 6 on both sides is -2. Check
    // IsRectEmpty before using the result.
    void DeflateRect(const RECT& r) { left += r.left; top += r.top; right -= r.right; bottom -= r.bottom; }
    void NormalizeRect()
    {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    bool IntersectRect(const RECT& a, const RECT& b)
    {
        left = std::max(a.left, b.left); top = std::max(a.top, b.top);
        right = std::min(a.right, b.right); bottom = std::min(a.bottom, b.bottom);
        // Rectangles that merely touch, such as 0 to 10 and 10 to 20, don't intersect; the result
        // is then zeroed.
        if (IsRectEmpty()) { SetRectEmpty(); return false; }
        return true;
    }
    void UnionRect(const RECT& a, const RECT& b)
    {
        // An empty side is left out, so joining (0,0,0,0) with (5,5,10,10) doesn't stretch to the
        // origin. If both are empty the result is b as it stands, not zeroed.
        const CRect ra(a), rb(b);
        if (ra.IsRectEmpty()) { *this = rb; return; }
        if (rb.IsRectEmpty()) { *this = ra; return; }
        left = std::min(a.left, b.left); top = std::min(a.top, b.top);
        right = std::max(a.right, b.right); bottom = std::max(a.bottom, b.bottom);
    }
    CRect operator&(const RECT& o) const { CRect r; r.IntersectRect(*this, o); return r; }
    CRect operator|(const RECT& o) const { CRect r; r.UnionRect(*this, o); return r; }
    bool operator==(const RECT& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
    bool operator!=(const RECT& o) const { return !(*this == o); }
};

}  // namespace SOUI
