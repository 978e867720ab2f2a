#pragma once
// The events a window can fire and their subscribers. Subscribers are called in the
// order they subscribed; subscribing the same member function of the same object (or
// the same free function) twice adds it once. A muted set fires nothing.
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "window/SEvents.h"

namespace SOUI {

// Something to call with an event; answers true when it handled it.
class Subscriber {
public:
    Subscriber() = default;
    // A free function: bool f(EventArgs*).
    Subscriber(bool (*fn)(EventArgs*)) : m_fn(fn)
    {
        std::memcpy(m_key, &fn, sizeof(fn));
        m_keyed = true;
    }
    // A member function of an object: bool (T::*)(EventArgs*).
    template <class T>
    Subscriber(bool (T::*fn)(EventArgs*), T* obj) : m_fn([fn, obj](EventArgs* e) { return (obj->*fn)(e); }), m_obj(obj)
    {
        static_assert(sizeof(fn) <= sizeof(m_key), "member pointer too large");
        std::memcpy(m_key, &fn, sizeof(fn));
        m_keyed = true;
    }
    // Any callable; never equal to another subscriber.
    template <class F, class = std::enable_if_t<std::is_invocable_r_v<bool, F, EventArgs*>>>
    Subscriber(F&& f) : m_fn(std::forward<F>(f)) {}

    bool operator()(EventArgs* e) const { return m_fn && m_fn(e); }
    bool operator==(const Subscriber& o) const
    {
        return m_keyed && o.m_keyed && m_obj == o.m_obj && std::memcmp(m_key, o.m_key, sizeof(m_key)) == 0;
    }
    explicit operator bool() const { return static_cast<bool>(m_fn); }

private:
    std::function<bool(EventArgs*)> m_fn;
    const void* m_obj = nullptr;
    unsigned char m_key[2 * sizeof(void*)] = {};
    bool m_keyed = false;
};

class SEventSet {
public:
    // Events must be registered before anyone can subscribe; SWindow registers the
    // common ones and each control its own. Unknown ids are refused (false).
    void addEvent(int id);
    bool isEventPresent(int id) const { return m_events.count(id) > 0; }
    void removeEvent(int id) { m_events.erase(id); }

    bool subscribeEvent(int id, const Subscriber& sub);
    bool unsubscribeEvent(int id, const Subscriber& sub);
    template <class T>
    bool subscribeEvent(int id, bool (T::*fn)(EventArgs*), T* obj) { return subscribeEvent(id, Subscriber(fn, obj)); }
    // Calls every subscriber of the event (nothing when muted); each one that answers
    // true counts in args.handled.
    void FireEvent(EventArgs& args);

    void setMutedState(bool muted) { m_nMuted += muted ? 1 : -1; if (m_nMuted < 0) m_nMuted = 0; }
    bool isMuted() const { return m_nMuted > 0; }
    int subscriberCount(int id) const;

private:
    std::map<int, std::vector<Subscriber>> m_events;
    int m_nMuted = 0;
};

}  // namespace SOUI
