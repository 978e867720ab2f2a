// The headless view: no page engine. It paints its background, records the scripts it
// is given, takes no input, and answers every load that may begin with a failure,
// through the same callbacks a real load uses.
#include "View.h"

namespace {

class HeadlessView final : public wkeWebViewImpl {
public:
    const char* BackendName() const override { return "headless"; }

    bool Mouse(unsigned int, int, int, unsigned int) override { return false; }
    bool Wheel(int, int, int, unsigned int) override { return false; }
    bool Key(KeyKind, unsigned int, unsigned int) override { return false; }
    void Focus(bool) override {}
    wkeRect Caret() const override { return {0, 0, 0, 0}; }
    int CursorKind() const override { return WkeCursorInfoPointer; }
    int ContentWidth() const override { return 0; }
    int ContentHeight() const override { return 0; }
    void BindingAdded(const std::string&) override {}

protected:
    void StartLoad(const std::string& url) override
    {
        if (!BeginNavigation(url)) return;
        RaiseLoadFail(url);
    }
    void Resized() override { RaisePaintUpdated(0, 0, width_, height_); }
    void SettingsChanged() override
    {
        PaintBackground();
        if (surface_) RaisePaintUpdated(0, 0, width_, height_);
    }
    bool ExecuteScript(const std::wstring&) override { return false; }
};

}  // namespace

namespace wke {

wkeWebViewImpl* CreateHeadlessView() { return new HeadlessView(); }

}  // namespace wke
