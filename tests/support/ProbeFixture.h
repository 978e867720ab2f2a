#pragma once
// The engine tests' way to describe a file: a fresh probe per file, the record
// owned by the caller (null when the probe refuses the file).
#include <memory>
#include <string>

#include "MCMedia.h"
#include "MediaProbe.h"

namespace bvtest {

inline std::unique_ptr<MCMedia> ProbeFile(const std::string& path)
{
    MediaProbe probe;
    return std::unique_ptr<MCMedia>(probe.Probe(path.c_str()));
}

}  // namespace bvtest
