#pragma once
// Which video and audio codecs each common container may carry, the normaliser
// that turns container names and extensions into the table keys, and small
// codec-id queries.
#include <map>
#include <string>
#include <vector>

// Lower-cases (ASCII) and maps aliases: "mpeg" -> "mpg"; "wma", "asf" -> "wmv";
// "ts", "m2t", "m2ts", "mts" -> "mpegts". Null gives the empty text.
std::string NormalizeFormatName(const char* name);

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
