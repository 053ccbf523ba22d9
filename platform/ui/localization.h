#pragma once
// Localised texts from resources/l10n/<language>.json, a JSON object of
// key → text. The language is "zh-Hans" unless set ("en" is the other table).
// A key the table lacks shows as the key itself, as does everything when the
// table is missing. Tables are read once per language. Main thread only.
#include <filesystem>
#include <initializer_list>
#include <string>

namespace platform::ui {

std::string localized(const std::string& key);
// The localised text of `key` with each "%@" in it filled, in order, by
// `figures`; what a figure brings is never filled in turn.
std::string localized(const std::string& key, std::initializer_list<std::string> figures);
const std::string& currentLanguage();
void setLanguage(const std::string& language);
// The table a locale name chooses, as the phone's language setting would:
// "en…" English, "zh…" Chinese; anything else (C, POSIX, a language without
// a table, nothing) the Chinese the app is written in. A name such as
// "en_US.UTF-8@euro" counts by its language alone.
std::string languageOfLocale(const std::string& locale);
// The language the environment asks for: the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty, read as text. Installed locale data
// plays no part, so a machine without en_US still shows English.
std::string languageOfEnvironment();
// The folder holding the tables; defaults to <resources>/l10n. Clears the cache.
void setLocalizationDirectory(const std::filesystem::path& folder);

}  // namespace platform::ui
