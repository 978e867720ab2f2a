#pragma once
// Which video and audio codecs each common container may carry, and small
// codec-id queries. Container names and extensions become table keys through
// NormalizeFormatName.
#include <map>
#include <string>
#include <vector>

#include "FormatName.h"

bool IsVideoCodecAllowed(int codecId, const char* containerName);
bool IsAudioCodecAllowed(int codecId, const char* containerName);
std::vector<int> GetAllowedVideoCodecs(const char* containerName);
std::vector<int> GetAllowedAudioCodecs(const char* containerName);
// Whether FFmpeg writes a file of this extension with one of the common video
// codecs by default.
bool IsOutputFormatUsable(const char* extension);
// Codec id of the encoder / decoder of that name, 0 when there is none.
int GetEncoderCodecId(const char* encoderName);
int GetDecoderCodecId(const char* decoderName);

// The two read-only tables (key -> codec ids, in list order).
const std::map<std::string, std::vector<int>>& VideoCodecTable();
const std::map<std::string, std::vector<int>>& AudioCodecTable();
