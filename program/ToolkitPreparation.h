#pragma once
// The window toolkit's pieces that need no display: the drawing components, the
// application object with the program's own controls, and the skins, styles, colours
// and strings of the embedded resources. Opening the display (GTK's start) takes the UI
// thread longer than all of these together, and much of it waits for the X server, so
// wWinMain has them made on a thread of their own meanwhile and takes them once both
// are done. Nothing here touches the display or any thread's font map; what the thread
// made is handed over when it has ended.
#include <memory>
#include <string>
#include <thread>

#include "ThemeLoader.h"
#include "core/SApplication.h"
#include "soui/render/SComLoader.h"
#include "win32/Windows.h"

struct ToolkitParts {
    ToolkitParts() = default;
    ToolkitParts(ToolkitParts&&) = default;
    ToolkitParts& operator=(ToolkitParts&&) = delete;  // would unload the modules first
    ~ToolkitParts() { Release(); }
    // Drops what is left in the order that is safe: the resources, the application, the
    // objects made by the components, and the components' modules last (the objects'
    // code lives in them). Twice is harmless.
    void Release();

    std::unique_ptr<SOUI::SComLoader> components;
    SOUI::CAutoRefPtr<SOUI::IRenderFactory> render;
    SOUI::CAutoRefPtr<SOUI::IImgDecoderFactory> decoders;
    std::unique_ptr<SOUI::SApplication> app;  // null when the components cannot be loaded
    std::unique_ptr<UiResources> resources;   // with the application
    std::string error;                        // why there is no application
};

// Starts making the parts at once, on a thread of its own.
class ToolkitPreparation {
public:
    ToolkitPreparation(HINSTANCE module, const wchar_t* hostClassName);
    ~ToolkitPreparation();  // waits for the thread
    ToolkitPreparation(const ToolkitPreparation&) = delete;
    ToolkitPreparation& operator=(const ToolkitPreparation&) = delete;

    // Waits for the thread and hands the parts over; later calls give empty parts.
    ToolkitParts Take();

private:
    ToolkitParts m_parts;
    std::thread m_thread;
};
