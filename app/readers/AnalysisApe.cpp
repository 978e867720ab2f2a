#include "readers/AnalysisApe.h"

#include "readers/AnalysisFile.h"
#include "readers/ReaderText.h"

int CAnalysisApe::Open(const char* path)
{
    m_source = path ? path : "";
    return 0;
}

int CAnalysisApe::SetStop(bool stop)
{
    m_running.store(!stop);
    return 0;
}

bool CAnalysisApe::Convert(const char* target)
{
    m_lastError.clear();
    const std::wstring source = ReaderUtf8ToWide(m_source);
    const std::wstring output = ReaderUtf8ToWide(target ? target : "");
    // The SDK's result decides: a decompression cut short (a truncated file, an abort)
    // must not pass for a complete one just because it left some bytes behind.
    m_lastResult = DecompressFileW2(source.c_str(), output.c_str(), this);
    if (m_lastResult != APE_ERROR_SUCCESS) {
        m_lastError = m_lastResult == APE_ERROR_USER_STOPPED_PROCESSING ? "APE解码已停止"
                                                                        : "APE文件解码失败，文件可能已损坏";
        return false;
    }
    AnalysisFile written;
    return written.Open(target, AnalysisFile::FlagBinary) == 0 && written.Size() > 0;
}
