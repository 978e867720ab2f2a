#pragma once
// A toolkit application for UI tests on the headless back end: the cairo render
// factory, an SApplication with the built-in objects, and a resource provider whose
// resources the test defines in memory ("LAYOUT:x" -> markup). Helpers build a host
// from inline markup; the input, pump and pixel helpers come from HeadlessUiTest.
#include <map>
#include <memory>
#include <string>

#include "core/SApplication.h"
#include "headless/HeadlessUiTest.h"
#include "host/SHostDialog.h"
#include "host/SHostWnd.h"

namespace souitest {

// Resources held in memory, for the test's own layouts and pictures.
class MemoryProvider : public SOUI::SResProviderMem {
public:
    using SOUI::SResProviderMem::SResProviderMem;
    void Add(const std::wstring& type, const std::wstring& name, const std::string& bytes)
    {
        AddResource(type.c_str(), name.c_str(), bytes);
    }
};

class SouiTest : public headlesstest::HeadlessUiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a layout ("LAYOUT:name") made of markup.
    void AddLayout(const std::wstring& name, const std::string& markup) { res->Add(L"LAYOUT", name, markup); }
    // A PNG of w x h pixels of one colour (0xAARRGGBB), as bytes.
    static std::string SolidPng(int w, int h, uint32_t argb);
    // Creates and shows a host from markup at (x, y); pumps until it has painted.
    std::unique_ptr<SOUI::SHostWnd> MakeHost(const std::string& markup, int x = 100, int y = 100);
    static SOUI::CPoint Center(SOUI::SWindow* w) { return w->GetWindowRect().CenterPoint(); }

    SOUI::CAutoRefPtr<SOUI::IRenderFactory> factory;
    std::unique_ptr<SOUI::SApplication> app;
    SOUI::CAutoRefPtr<MemoryProvider> res;
    int layoutCount = 0;
};

}  // namespace souitest
