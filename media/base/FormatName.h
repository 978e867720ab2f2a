#pragma once
// The one normaliser of container names and file extensions, used by the
// demuxer to recognise transport streams and by the container codec tables as
// their key.
#include <string>

// Lower-cases (ASCII) and maps aliases: "mpeg" -> "mpg"; "wma", "asf" -> "wmv";
// "ts", "m2t", "m2ts", "mts" -> "mpegts". Null gives the empty text.
std::string NormalizeFormatName(const char* name);
