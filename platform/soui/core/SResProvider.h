#pragma once
// Resources by (type, name). The build embeds every file under a resources folder in
// the executable as a table of (type, name) -> bytes (the type is the file's folder,
// the name its file name without extension; see cmake/BvResources.cmake), and the
// module provider serves "TYPE:name" from it, types and names compared without case.
// The provider manager asks its providers from the last added down.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "core/SString.h"
#include "soui/render/RenderApi.h"

namespace SOUI {

// One embedded file. The bytes are followed by a NUL that the size does not count.
struct EmbeddedResource {
    const char* type;
    const char* name;
    const unsigned char* data;
    std::size_t size;
};
// Called by the generated table of each program at start-up (static initialisation).
void RegisterEmbeddedResources(const EmbeddedResource* rows, std::size_t count);
const EmbeddedResource* FindEmbeddedResource(LPCWSTR type, LPCWSTR name);

struct IResProvider : IObjRef {
    virtual BOOL Init(WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL HasResource(LPCWSTR type, LPCWSTR name) = 0;
    // 0 when the resource is missing.
    virtual size_t GetRawBufferSize(LPCWSTR type, LPCWSTR name) = 0;
    // Copies the bytes; FALSE when missing or when size is too small.
    virtual BOOL GetRawBuffer(LPCWSTR type, LPCWSTR name, LPVOID buf, size_t size) = 0;
    // A decoded picture (one reference to the caller), null when missing or undecodable.
    virtual IBitmap* LoadImage(LPCWSTR type, LPCWSTR name) = 0;
    // Whether LoadImage may run on any thread while the provider's owner goes on (its
    // resources never change once it is initialised), so pictures can be decoded on
    // their first use, wherever that comes.
    virtual BOOL LoadsImagesOnAnyThread() const { return FALSE; }
};

// The provider over a module's embedded resources (the executable: any module handle
// stands for the one table of the process).
class SResProviderPE : public TObjRefImpl<IResProvider> {
public:
    explicit SResProviderPE(IRenderFactory* factory = nullptr);
    BOOL Init(WPARAM wParam, LPARAM lParam) override;
    BOOL HasResource(LPCWSTR type, LPCWSTR name) override;
    size_t GetRawBufferSize(LPCWSTR type, LPCWSTR name) override;
    BOOL GetRawBuffer(LPCWSTR type, LPCWSTR name, LPVOID buf, size_t size) override;
    IBitmap* LoadImage(LPCWSTR type, LPCWSTR name) override;
    // The table is fixed at start-up and the bitmaps come from the render factory.
    BOOL LoadsImagesOnAnyThread() const override { return TRUE; }

private:
    HINSTANCE m_module = nullptr;
    CAutoRefPtr<IRenderFactory> m_factory;
};

// Resources held in memory, added by the program (generated layouts, tests, tools).
class SResProviderMem : public TObjRefImpl<IResProvider> {
public:
    explicit SResProviderMem(IRenderFactory* factory = nullptr) : m_factory(factory) {}
    void AddResource(LPCWSTR type, LPCWSTR name, const std::string& bytes);
    BOOL Init(WPARAM, LPARAM) override { return TRUE; }
    BOOL HasResource(LPCWSTR type, LPCWSTR name) override { return Find(type, name) != nullptr; }
    size_t GetRawBufferSize(LPCWSTR type, LPCWSTR name) override;
    BOOL GetRawBuffer(LPCWSTR type, LPCWSTR name, LPVOID buf, size_t size) override;
    IBitmap* LoadImage(LPCWSTR type, LPCWSTR name) override;

private:
    const std::string* Find(LPCWSTR type, LPCWSTR name) const;
    CAutoRefPtr<IRenderFactory> m_factory;
    std::vector<std::pair<std::string, std::string>> m_items;  // ("type:name" lower case, bytes)
};

// Splits "TYPE:name" at its first colon; without one the type is defType.
void SplitResId(const SStringW& id, SStringW& type, SStringW& name, LPCWSTR defType = L"LAYOUT");

class SResProviderMgr {
public:
    void AddResProvider(IResProvider* provider);  // adds a reference
    void RemoveResProvider(IResProvider* provider);
    void RemoveAll();
    int Count() const { return static_cast<int>(m_providers.size()); }

    IResProvider* GetMatchResProvider(LPCWSTR type, LPCWSTR name) const;  // last added first
    BOOL HasResource(LPCWSTR type, LPCWSTR name) const { return GetMatchResProvider(type, name) != nullptr; }
    // The bytes of a resource; empty when missing.
    std::vector<char> GetRawBuffer(LPCWSTR type, LPCWSTR name) const;
    // Parses an XML resource into doc; FALSE when missing or malformed.
    BOOL LoadXml(pugi::xml_document& doc, LPCWSTR type, LPCWSTR name) const;
    BOOL LoadXml(pugi::xml_document& doc, const SStringW& resId) const;
    IBitmap* LoadImage(LPCWSTR type, LPCWSTR name) const;
    // "TYPE:name" (a bare name is a PNG).
    IBitmap* LoadImage(const SStringW& resId) const;

private:
    std::vector<CAutoRefPtr<IResProvider>> m_providers;
};

}  // namespace SOUI
