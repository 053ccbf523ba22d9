#pragma once
// Localised texts from resources/l10n/<language>.json, a JSON object of
// key → text. The language is "zh-Hans" unless set ("en" is the other table).
// A key the table lacks shows as the key itself, as does everything when the
// table is missing. Tables are read once per language. Main thread only.
#include <filesystem>
#include <string>

namespace platform::ui {

std::string localized(const std::string& key);
const std::string& currentLanguage();
void setLanguage(const std::string& language);
// The folder holding the tables; defaults to <resources>/l10n. Clears the cache.
void setLocalizationDirectory(const std::filesystem::path& folder);

}  // namespace platform::ui
