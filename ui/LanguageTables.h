#pragma once
// Installing language tables into the toolkit's translator. The program runs with its
// texts as written; this loader is for a build that ships a language pack (the English
// table "LANGGLOBAL:en" lies among the resources). UI thread only, with the
// application object made.
#include <string>

// Loads the XML document (firstType, firstName) from the application's resources and,
// when it loads, installs its "language" element as a translator table and makes that
// table's name the current language. Then loads (secondType, secondName) through a
// provider over the program's own module, which is added for the load and removed
// again, and installs that table too without changing the current language. The font
// pool then takes the languages' font face. True when both documents loaded.
bool LoadLanguageTables(const std::wstring& firstType, const std::wstring& firstName, const std::wstring& secondType,
                        const std::wstring& secondName);
