/*
 * Builds the toolkit's parts on a worker thread and moves them to the caller after a join, which
 * is the only synchronisation. Each part needs the ones before it: component loader, renderer and
 * image decoder, application, resources. A failed component leaves the application null and the
 * loader's error text set.
 */
#include "ToolkitPreparation.h"

#include <utility>

#include "ControlRegistration.h"
#include "WebKitRuntime.h"

using namespace SOUI;

namespace {

void Prepare(ToolkitParts& parts, HINSTANCE module, const std::wstring& hostClassName)
{
    parts.components = std::make_unique<SComLoader>();
    IObjRef* obj = nullptr;
    if (parts.components->CreateInstance(L"render-skia.dll", &obj))
        parts.render.Attach(static_cast<IRenderFactory*>(obj));
    const std::wstring decoderName = std::wstring(L"imgdecoder-gdip") + L".dll";
    if (parts.components->CreateInstance(decoderName.c_str(), &obj))
        parts.decoders.Attach(static_cast<IImgDecoderFactory*>(obj));
    if (!parts.render || !parts.decoders) {
        parts.error = parts.components->LastError();
        return;
    }
    parts.render->SetImgDecoderFactory(parts.decoders);
    parts.app = std::make_unique<SApplication>(parts.render, module, hostClassName.c_str());
    DeferWebKit();
    (void)RegisterOwnControls(*parts.app);
    parts.resources = InstallUiResources(*parts.app, module);
}

}  // namespace

void ToolkitParts::Release()
{
    resources.reset();
    app.reset();
    render = nullptr;
    decoders = nullptr;
    components.reset();
}

// The thread writes to m_parts at once, so that member must stay declared before m_thread. The
// class name is copied because the thread may still read it after the caller's string is gone.
ToolkitPreparation::ToolkitPreparation(HINSTANCE module, const wchar_t* hostClassName)
    : m_thread(Prepare, std::ref(m_parts), module, std::wstring(hostClassName))
{
}

ToolkitPreparation::~ToolkitPreparation()
{
    if (m_thread.joinable()) m_thread.join();
}

ToolkitParts ToolkitPreparation::Take()
{
    if (m_thread.joinable()) m_thread.join();
    return std::move(m_parts);  // leaves empty pointers behind
}
