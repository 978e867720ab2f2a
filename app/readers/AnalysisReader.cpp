/*
 * Picks a reader by file extension and keeps readers under integer handles for callers that hold
 * no pointers. The registry's forwarders look the handle up and pass the call on. The registry's
 * lock covers the table only, not the work of a reader, so a stop can reach a conversion that is
 * still running; in return, a handle must not be released while a call on it is in progress.
 */
#include "readers/AnalysisReader.h"

#include <cctype>
#include <string>

#include "readers/AnalysisApe.h"
#include "readers/AnalysisCda.h"
#include "readers/ReaderText.h"

ISAAnalysis* CreateAnalysisForFile(const char* path)
{
    if (!path) return nullptr;
    std::string extension = ReaderPathExtensionUtf8(path);
    // The cast matters because tolower is undefined for negative char values, which UTF-8 bytes
    // can be. "CDA" and "cda" pick the same reader.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ISAAnalysis* reader = nullptr;
    if (extension == "ape")
        reader = new CAnalysisApe();
    else if (extension == "cda")
        reader = new CAnalysisCda();
    else
        return nullptr;
    (void)reader->Open(path);
    // A .cda file that did not open fails this check. An .ape source passes regardless, and a bad
    // one shows only in Convert. DeleteAnalysis nulls reader, so a refused source returns null.
    if (reader->Check() != 0) DeleteAnalysis(&reader);
    return reader;
}

void DeleteAnalysis(ISAAnalysis** reader)
{
    if (!reader || !*reader) return;
    delete *reader;
    *reader = nullptr;
}

AnalysisRegistry& AnalysisRegistry::Instance()
{
    static AnalysisRegistry registry;
    return registry;
}

AnalysisRegistry::~AnalysisRegistry()
{
    for (auto& [handle, reader] : m_readers) DeleteAnalysis(&reader);
}

int AnalysisRegistry::Create(const char* path)
{
    std::lock_guard<std::mutex> hold(m_lock);
    ISAAnalysis* reader = CreateAnalysisForFile(path);
    if (!reader) return -1;
    // Numbers only go up and are not reused after Release, so an old handle finds nothing instead
    // of another reader.
    m_readers[++m_lastHandle] = reader;
    return m_lastHandle;
}

void AnalysisRegistry::Release(int handle)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_readers.find(handle);
    if (it == m_readers.end()) return;
    DeleteAnalysis(&it->second);
    m_readers.erase(it);
}

// The lock ends with this call; the pointer stays valid only until the handle is released.
ISAAnalysis* AnalysisRegistry::Find(int handle)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_readers.find(handle);
    return it == m_readers.end() ? nullptr : it->second;
}

int AnalysisRegistry::Open(int handle, const char* path)
{
    ISAAnalysis* r = Find(handle);
    return r ? r->Open(path) : -1;
}

int AnalysisRegistry::Reserved(int handle, void* data, uint32_t count)
{
    ISAAnalysis* r = Find(handle);
    return r ? r->Reserved(data, count) : -1;
}

int AnalysisRegistry::Check(int handle)
{
    ISAAnalysis* r = Find(handle);
    return r ? r->Check() : -1;
}

bool AnalysisRegistry::Convert(int handle, const char* target)
{
    ISAAnalysis* r = Find(handle);
    return r ? r->Convert(target) : false;
}

const char* AnalysisRegistry::OutputExtension(int handle)
{
    ISAAnalysis* r = Find(handle);
    return r ? r->OutputExtension() : nullptr;
}

// The text belongs to the reader: copy it before the next Convert or Release.
const char* AnalysisRegistry::LastError(int handle)
{
    ISAAnalysis* r = Find(handle);
    return r ? r->LastError() : nullptr;
}

int AnalysisRegistry::SetStop(int handle, bool stop)
{
    ISAAnalysis* r = Find(handle);
    return r ? r->SetStop(stop) : -1;
}
