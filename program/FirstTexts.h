#pragma once
// The texts of the main window's first frame, kept between starts: the font warm-up of
// the next start lays them out and draws them in their fonts ahead, so that the window's
// first layout and paint find their glyphs loaded. The file is a cache: when it is
// missing or damaged the warm-up falls back to its sample line.
#include <string>
#include <vector>

#include "soui/render/RenderApi.h"

// "first_texts" in the program's data folder; empty when there is no data folder.
std::string FirstTextsFile();

// Keeps texts in file, one "font<TAB>text" line each in UTF-8 (a text or font holding a
// tab or line break is left out). The file is written only when it would change, whole
// through a temporary file beside it. False when it cannot be written.
bool RememberFirstTexts(const std::vector<SOUI::TextSample>& texts, const std::string& file);

// The texts file holds, at most IRenderFactory::kTextRecordLimit (lines that are not
// "font<TAB>text" are skipped); none for a missing file or one over kFirstTextsMaxBytes.
constexpr size_t kFirstTextsMaxBytes = 64 * 1024;
std::vector<SOUI::TextSample> ReadFirstTexts(const std::string& file);
