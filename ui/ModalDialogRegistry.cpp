/*
 * Disables the owner windows while modal dialogs or holds exist and enables them again when both
 * are gone. Push and Pop keep the dialog stack, the hold counter covers windows outside it, and
 * either side checks the other before enabling. Closing a dialog can re-enter Pop, so the loops
 * that call Close run over copies of the stack.
 */
#include "ModalDialogRegistry.h"

#include <algorithm>

#include "win32/Window.h"

ModalDialogRegistry& ModalDialogRegistry::Instance()
{
    static ModalDialogRegistry* registry = new ModalDialogRegistry;  // never destroyed
    return *registry;
}

void ModalDialogRegistry::EnableOwners(BOOL enable) const
{
    for (HWND owner : m_owners) ::EnableWindow(owner, enable);
}

int ModalDialogRegistry::Push(IDlgRecall* dlg)
{
    if (dlg) m_dialogs.push_back(dlg);
    if (!m_dialogs.empty()) EnableOwners(FALSE);
    return 101;
}

int ModalDialogRegistry::Pop(IDlgRecall* dlg)
{
    if (!dlg) return 100;
    auto it = std::find(m_dialogs.begin(), m_dialogs.end(), dlg);
    if (it == m_dialogs.end()) return 100;
    // Copied before the erase, which invalidates the iterator. With A, B, C stacked, popping A
    // saves B and C, and C is closed first.
    std::vector<IDlgRecall*> above(it + 1, m_dialogs.end());
    if (m_mode == 0) {
        m_dialogs.erase(it, m_dialogs.end());
        // Top down: each closed dialog's own end pops it again and finds nothing.
        for (auto a = above.rbegin(); a != above.rend(); ++a)
            if (::IsWindow((*a)->GetHwnd())) (*a)->Close();
    } else if (m_mode == 1) {
        m_dialogs.erase(it);
    }
    if (m_dialogs.empty() && m_holds == 0) EnableOwners(TRUE);
    return 100;
}

void ModalDialogRegistry::HoldOwners()
{
    ++m_holds;
    EnableOwners(FALSE);
}

void ModalDialogRegistry::ReleaseOwners()
{
    // Keeps the count from going below zero.
    if (m_holds == 0) return;
    if (--m_holds == 0 && m_dialogs.empty()) EnableOwners(TRUE);
}

void ModalDialogRegistry::AddOwner(HWND owner)
{
    if (std::find(m_owners.begin(), m_owners.end(), owner) != m_owners.end()) return;
    m_owners.push_back(owner);
    if (!m_dialogs.empty()) ::EnableWindow(owner, FALSE);
}

void ModalDialogRegistry::RemoveOwner(HWND owner)
{
    if (m_owners.empty()) return;
    auto it = std::find(m_owners.rbegin(), m_owners.rend(), owner);
    if (it == m_owners.rend()) return;
    ::EnableWindow(owner, TRUE);
    // A reverse iterator's base lies one element further on, so next is needed to erase the match
    // itself: for owners A, B and match A, next(it).base() is begin().
    m_owners.erase(std::next(it).base());
}

HWND ModalDialogRegistry::TopModalOwner() const
{
    auto usable = [](HWND h) { return h && ::IsWindowVisible(h) && !::IsIconic(h); };
    for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it) {
        HWND h = (*it)->GetHwnd();
        if (usable(h)) return h;
    }
    for (auto it = m_owners.rbegin(); it != m_owners.rend(); ++it)
        if (usable(*it)) return *it;
    return ::GetDesktopWindow();
}

int ModalDialogRegistry::CloseAll()
{
    if (m_dialogs.empty()) return 100;
    std::vector<IDlgRecall*> all(m_dialogs);
    for (auto it = all.rbegin(); it != all.rend(); ++it) (*it)->Close();
    return 101;
}
