#pragma once
// The advertisement module's interface, shared by the module and the program's bridge.
// The module is the library "adv.dll" (libadv.so beside the executable) with four
// entry points; the program obtains the manager with one, releases it with another.
// Texts are wide and owned by the caller; the callee copies what it keeps.

// What the module calls back: the program's bridge.
class IBLLAdvertiseMgrInterface {
public:
    // A status text for the page. May be called on any thread of the module's, while the
    // module holds its own lock: it must not wait for the thread that sets the sink.
    virtual void SetAdStatus(const wchar_t* status) = 0;
    virtual ~IBLLAdvertiseMgrInterface() = default;
};

// The module's manager, owned by the module.
class AdvertiseManager {
public:
    virtual void Refresh() = 0;  // asks for a new status; the program does not call it
    // The page reported a click: the advertisement's id, its link and extra data.
    virtual void OnClick(const wchar_t* id, const wchar_t* url, const wchar_t* extra) = 0;
    // Where statuses go; null stops them. The module stops calling the old sink before
    // this returns.
    virtual void SetStatusSink(IBLLAdvertiseMgrInterface* sink) = 0;
    virtual void SetUserId(const wchar_t* userId) = 0;

protected:
    ~AdvertiseManager() = default;  // released through the module's entry point only
};

extern "C" {
// "getBLLAdvertiseMgrDLL" and "getBLLAdvertiseMgrDLL2": the manager, reporting to owner.
typedef AdvertiseManager* (*GetBLLAdvertiseMgrFn)(IBLLAdvertiseMgrInterface* owner);
// "releaseBLLAdvertiseMgrDLL" and "releaseBLLAdvertiseMgrDLL2": frees the manager; no
// status arrives after it has returned.
typedef void (*ReleaseBLLAdvertiseMgrFn)();
}
