/*
 * Keeps a list of subscribers for each event id and calls them in order of subscription when an
 * event fires. An id must be added before anyone can subscribe to it; firing an unknown id does
 * nothing.
 */
#include "window/SEventSet.h"

#include <algorithm>

#include "window/SWindow.h"

namespace SOUI {

// Without a sender idFrom stays 0 and nameFrom is not set.
EventArgs::EventArgs(SWindow* pSender, int id) : sender(pSender), idFrom(0), m_id(id)
{
    if (pSender) {
        idFrom = pSender->GetID();
        nameFrom = pSender->GetName();
    }
}

// Adding an id again keeps its subscribers.
void SEventSet::addEvent(int id) { m_events.try_emplace(id); }

bool SEventSet::subscribeEvent(int id, const Subscriber& sub)
{
    auto it = m_events.find(id);
    if (it == m_events.end() || !sub) return false;
    if (std::find(it->second.begin(), it->second.end(), sub) != it->second.end()) return true;  // already there
    it->second.push_back(sub);
    return true;
}

bool SEventSet::unsubscribeEvent(int id, const Subscriber& sub)
{
    auto it = m_events.find(id);
    if (it == m_events.end()) return false;
    auto s = std::find(it->second.begin(), it->second.end(), sub);
    if (s == it->second.end()) return false;
    it->second.erase(s);
    return true;
}

// While muted, events are dropped, not queued. A subscriber removed during the loop is still
// called in this round.
void SEventSet::FireEvent(EventArgs& args)
{
    if (isMuted()) return;
    auto it = m_events.find(args.GetID());
    if (it == m_events.end()) return;
    // A subscriber may subscribe or unsubscribe while it runs: call a copy.
    std::vector<Subscriber> subs(it->second);
    // A true result only counts as handled; the remaining subscribers still run.
    for (const auto& s : subs)
        if (s(&args)) ++args.handled;
}

int SEventSet::subscriberCount(int id) const
{
    auto it = m_events.find(id);
    return it == m_events.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace SOUI
