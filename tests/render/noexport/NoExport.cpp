// A component library for the loader tests: it lacks "SCreateInstance", and its one
// factory function fails.
#include "win32/Types.h"

namespace SOUI { struct IObjRef; }

extern "C" __attribute__((visibility("default"))) BOOL SCreateInstanceFails(SOUI::IObjRef** ppObj)
{
    if (ppObj)
        *ppObj = nullptr;
    return FALSE;
}
