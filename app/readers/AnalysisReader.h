#pragma once
// Input readers: sources the engine cannot open as they stand (Monkey's Audio files and
// CD-audio track files) are turned into a plain WAV file first. The reader factory makes
// a reader by extension; every path and text here is UTF-8.
//
// Calling order (CqTaskAudioBase::PrepareInput): the factory under the task's mutex,
// OutputExtension for the temporary name, one Convert on the worker, LastError after a
// failure, DeleteAnalysis under the task's mutex. SetStop may come from another thread
// (under that mutex) while Convert runs.
#include <cstdint>
#include <map>
#include <mutex>

class ISAAnalysis {
public:
    virtual ~ISAAnalysis() = default;
    // Stores the source path (and reads what the reader needs of it); 0, or -1.
    virtual int Open(const char* path) = 0;
    virtual int Reserved(void* data, uint32_t count) = 0;  // every reader answers 0
    // 0 when the source is usable, -1 when not (LastError tells why).
    virtual int Check() = 0;
    // Writes the source as a WAV file at target; true when it was written whole.
    virtual bool Convert(const char* target) = 0;
    virtual const char* OutputExtension() = 0;  // without the dot
    virtual const char* LastError() = 0;        // "" when there is none
    // Asks a running Convert to end as early as it can; 0.
    virtual int SetStop(bool stop) = 0;
};

// A new reader for "ape" and "cda" sources whose Check passes; null for every other
// extension (an ordinary file), a null path, or a source that Check refuses.
ISAAnalysis* CreateAnalysisForFile(const char* path);
// Destroys the reader and nulls the pointer (null is accepted).
void DeleteAnalysis(ISAAnalysis** reader);

// Readers by integer handle. The registry owns what it holds; a handle it does not hold
// makes every forwarder answer its failure value (-1, false or null).
class AnalysisRegistry {
public:
    static AnalysisRegistry& Instance();
    ~AnalysisRegistry();

    int Create(const char* path);  // the new handle (1, 2, ...), or -1
    void Release(int handle);
    ISAAnalysis* Find(int handle);

    int Open(int handle, const char* path);
    int Reserved(int handle, void* data, uint32_t count);
    int Check(int handle);
    bool Convert(int handle, const char* target);
    const char* OutputExtension(int handle);
    const char* LastError(int handle);
    int SetStop(int handle, bool stop);

private:
    AnalysisRegistry() = default;
    std::mutex m_lock;
    std::map<int, ISAAnalysis*> m_readers;
    int m_lastHandle = 0;
};
