/*
 * Finds resources by type and name and hands out their bytes, parsed XML or bitmaps. Registered
 * embedded tables land in one process-wide list behind a mutex, while in-memory items sit in their
 * own provider with no lock. The manager picks the newest provider that has the resource and puts
 * the whole request to that one. Bitmaps go out with a reference the caller must release; matched
 * providers go out without one.
 */
#include "core/SResProvider.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "win32/String.h"

namespace SOUI {

namespace {

struct EmbeddedTable {
    std::mutex lock;
    std::vector<const EmbeddedResource*> rows;
};
EmbeddedTable& Table()
{
    // Built on the first call, so a table registered during static initialisation finds it ready
    // whatever order the files start in.
    static EmbeddedTable table;
    return table;
}

}  // namespace

void RegisterEmbeddedResources(const EmbeddedResource* rows, std::size_t count)
{
    auto& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    // The list keeps pointers into the caller's array, so that array must live as long as lookups
    // can happen.
    for (std::size_t i = 0; i < count; ++i) t.rows.push_back(&rows[i]);
}

// Callers use the row after the lock is released. That holds because rows are never removed, and
// growth of the list moves its pointers, not the rows.
const EmbeddedResource* FindEmbeddedResource(LPCWSTR type, LPCWSTR name)
{
    if (!type || !name) return nullptr;
    const std::string t = S_CW2A(type), n = S_CW2A(name);
    auto& table = Table();
    std::lock_guard<std::mutex> g(table.lock);
    // A later table (a test's own) may override a row of an earlier one.
    for (auto it = table.rows.rbegin(); it != table.rows.rend(); ++it)
        if (_stricmp((*it)->type, t.c_str()) == 0 && _stricmp((*it)->name, n.c_str()) == 0) return *it;
    return nullptr;
}

SResProviderPE::SResProviderPE(IRenderFactory* factory) : m_factory(factory) {}

BOOL SResProviderPE::Init(WPARAM wParam, LPARAM)
{
    m_module = reinterpret_cast<HINSTANCE>(wParam);
    return TRUE;
}

BOOL SResProviderPE::HasResource(LPCWSTR type, LPCWSTR name) { return FindEmbeddedResource(type, name) != nullptr; }

size_t SResProviderPE::GetRawBufferSize(LPCWSTR type, LPCWSTR name)
{
    const EmbeddedResource* r = FindEmbeddedResource(type, name);
    return r ? r->size : 0;
}

BOOL SResProviderPE::GetRawBuffer(LPCWSTR type, LPCWSTR name, LPVOID buf, size_t size)
{
    const EmbeddedResource* r = FindEmbeddedResource(type, name);
    if (!r || !buf || size < r->size) return FALSE;
    std::memcpy(buf, r->data, r->size);
    return TRUE;
}

IBitmap* SResProviderPE::LoadImage(LPCWSTR type, LPCWSTR name)
{
    const EmbeddedResource* r = FindEmbeddedResource(type, name);
    if (!r || !m_factory) return nullptr;
    IBitmap* bmp = nullptr;
    if (!m_factory->CreateBitmap(&bmp)) return nullptr;
    if (!bmp->LoadFromMemory(r->data, r->size)) {
        // The failed bitmap still holds the reference from CreateBitmap, so it is dropped here.
        bmp->Release();
        return nullptr;
    }
    return bmp;
}

namespace {
std::string MemKey(LPCWSTR type, LPCWSTR name)
{
    // A null part counts as empty, so the key still has its colon. The loop folds A to Z only, and
    // other letters must match exactly: ("PNG", "Close") gives "png:close".
    std::string k = S_CW2A(type ? type : L"") + ":" + std::string(S_CW2A(name ? name : L""));
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}
}  // namespace

void SResProviderMem::AddResource(LPCWSTR type, LPCWSTR name, const std::string& bytes)
{
    const std::string key = MemKey(type, name);
    for (auto& item : m_items)
        if (item.first == key) {
            item.second = bytes;
            return;
        }
    m_items.emplace_back(key, bytes);
}

// The pointer aims into m_items and holds only until the next AddResource, which may move or
// overwrite the items.
const std::string* SResProviderMem::Find(LPCWSTR type, LPCWSTR name) const
{
    const std::string key = MemKey(type, name);
    for (const auto& item : m_items)
        if (item.first == key) return &item.second;
    return nullptr;
}

size_t SResProviderMem::GetRawBufferSize(LPCWSTR type, LPCWSTR name)
{
    const std::string* s = Find(type, name);
    return s ? s->size() : 0;
}

BOOL SResProviderMem::GetRawBuffer(LPCWSTR type, LPCWSTR name, LPVOID buf, size_t size)
{
    const std::string* s = Find(type, name);
    if (!s || !buf || size < s->size()) return FALSE;
    std::memcpy(buf, s->data(), s->size());
    return TRUE;
}

IBitmap* SResProviderMem::LoadImage(LPCWSTR type, LPCWSTR name)
{
    const std::string* s = Find(type, name);
    IBitmap* bmp = nullptr;
    if (!s || !m_factory || !m_factory->CreateBitmap(&bmp)) return nullptr;
    if (!bmp->LoadFromMemory(s->data(), s->size())) {
        bmp->Release();
        return nullptr;
    }
    return bmp;
}

// "XML:a:b" gives type "XML" and name "a:b"; ":a" gives an empty type, not defType. type is
// written before id is read for the name, so the two must not be the same string.
void SplitResId(const SStringW& id, SStringW& type, SStringW& name, LPCWSTR defType)
{
    int colon = id.Find(L':');
    if (colon < 0) {
        type = defType;
        name = id;
    } else {
        type = id.Left(colon);
        name = id.Mid(colon + 1);
    }
}

void SResProviderMgr::AddResProvider(IResProvider* provider)
{
    if (provider) m_providers.emplace_back(provider);
}

void SResProviderMgr::RemoveResProvider(IResProvider* provider)
{
    // A provider added twice loses its earliest entry and stays in the list once.
    auto it = std::find_if(m_providers.begin(), m_providers.end(), [provider](const auto& p) { return p.get() == provider; });
    if (it != m_providers.end()) m_providers.erase(it);
}

void SResProviderMgr::RemoveAll() { m_providers.clear(); }

IResProvider* SResProviderMgr::GetMatchResProvider(LPCWSTR type, LPCWSTR name) const
{
    for (auto it = m_providers.rbegin(); it != m_providers.rend(); ++it)
        if ((*it)->HasResource(type, name)) return it->get();
    return nullptr;
}

std::vector<char> SResProviderMgr::GetRawBuffer(LPCWSTR type, LPCWSTR name) const
{
    std::vector<char> out;
    IResProvider* p = GetMatchResProvider(type, name);
    if (!p) return out;
    out.resize(p->GetRawBufferSize(type, name));
    // A resource of zero bytes comes out just like a missing one, and a failed read drops the
    // sized buffer.
    if (out.empty() || !p->GetRawBuffer(type, name, out.data(), out.size())) out.clear();
    return out;
}

BOOL SResProviderMgr::LoadXml(pugi::xml_document& doc, LPCWSTR type, LPCWSTR name) const
{
    std::vector<char> bytes = GetRawBuffer(type, name);
    if (bytes.empty()) return FALSE;
    // load_buffer parses a copy of its own, so bytes may go when this returns.
    return doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto) ? TRUE : FALSE;
}

BOOL SResProviderMgr::LoadXml(pugi::xml_document& doc, const SStringW& resId) const
{
    SStringW type, name;
    SplitResId(resId, type, name);
    return LoadXml(doc, type, name);
}

IBitmap* SResProviderMgr::LoadImage(LPCWSTR type, LPCWSTR name) const
{
    // If the chosen provider cannot decode its picture the answer is null; older providers with
    // the same resource are not tried.
    IResProvider* p = GetMatchResProvider(type, name);
    return p ? p->LoadImage(type, name) : nullptr;
}

IBitmap* SResProviderMgr::LoadImage(const SStringW& resId) const
{
    SStringW type, name;
    SplitResId(resId, type, name, L"PNG");
    return LoadImage(type, name);
}

}  // namespace SOUI
