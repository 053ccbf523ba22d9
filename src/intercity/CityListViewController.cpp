/*
 * Runs the city picker. Each appearance reloads the kind's pick history and the full city list,
 * which is sorted by pinyin into name#code#pinyin entries. The table shows either three browse
 * sections (history, popular, full list) or one search section; rowsOf maps a section to its
 * vector, so counts and cells always read the same source. Typing, the A-Z index and cancel switch
 * m_iMarkList between search and browse. A pick is split into the result, added to the history,
 * and then the picker pops itself.
 */
#include "src/intercity/CityListViewController.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/base/color.h"
#include "platform/text/wildcard.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Network/AppConfig.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/intercity/CityEntries.h"
#include "src/intercity/IntercityValues.h"

using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

// A function-local static, so a reader set through setCityRowsReader is shared by every picker and
// outlives them all; it stays empty until set.
CityListViewController::CityRowsReader& cityRowsReader() {
  static CityListViewController::CityRowsReader reader;
  return reader;
}

std::optional<Record> readCityTable(const std::string& table) {
  // A set reader replaces the database read entirely, even when it returns nothing.
  if (auto& reader = cityRowsReader()) return reader(table);
  // A fresh store per read: its first read binds it to the city database.
  ReadSqliteData store(appConfig().storeTables());
  return store.readSqliteFile(table, 0);
}

// Lowers ASCII letters byte by byte, so the multibyte UTF-8 bytes of Chinese names pass unchanged;
// the cast to unsigned char keeps tolower defined for bytes above 127.
std::string lowerAscii(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void CityListViewController::setCityRowsReader(CityRowsReader reader) { cityRowsReader() = std::move(reader); }

std::optional<Record> CityListViewController::readCityRows(const std::string& table) { return readCityTable(table); }

CityListViewController::CityListViewController() : BasicViewController(kClassName) {
  outlets().bind("m_pCityTable", m_pCityTable);
  outlets().bind("m_pCitySearchBar", m_pCitySearchBar);
}

CityListViewController::~CityListViewController() = default;

std::string CityListViewController::historyFileName(int kind) { return history::cityPicks(kind).file; }

history::Store& CityListViewController::historyOfKind() {
  // Rebuilt whenever the kind has changed since the last use, so a picker reused for another kind
  // reads and writes that kind's history file.
  if (!history_ || historyKind_ != m_iMark) {
    history_ = std::make_unique<history::Store>(history::cityPicks(m_iMark));
    historyKind_ = m_iMark;
  }
  return *history_;
}

// ---- loading and appearing ----

void CityListViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(platform::base::Color::white());
  // The popular list is chosen once, from the kind set before loading.
  m_pHotCity = popularCities(m_iMark);
  initNav(platform::ui::localized("List of Cities"));
  // The picker is the table's and search bar's source and delegate; either outlet may be unbound,
  // hence the null checks.
  auto self = sharedAs<CityListViewController>();
  if (m_pCityTable) {
    m_pCityTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    m_pCityTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  }
  if (m_pCitySearchBar) m_pCitySearchBar->setDelegate(std::static_pointer_cast<platform::ui::SearchBarDelegate>(self));
}

void CityListViewController::viewWillAppear(bool animated) {
  // Cleared first, so a caller reading returnSelectCity after a back without a pick gets an empty
  // list.
  m_pUserMsgAry.clear();
  readData();
  // This also resets the shown list to the full list, dropping the results of an earlier search.
  readCityData();
  if (m_pCitySearchBar) m_pCitySearchBar->setText("");
  BasicViewController::viewWillAppear(animated);
}

void CityListViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  // Leaving always returns to browse mode with an empty field, so the next appearance starts with
  // three sections.
  endSearch();
}

void CityListViewController::readData() {
  historyOfKind().read();
  m_PHistoryAry = historyOfKind().texts();
  if (m_pCityTable) m_pCityTable->reloadData();
}

void CityListViewController::readCityData() {
  Record rows = Record::array();
  // Any kind other than 1 or 2 leaves rows empty, so both the full list and the search show
  // nothing.
  if (m_iMark == kAirCities || m_iMark == kTrainCities) {
    const bool air = m_iMark == kAirCities;
    auto& cfg = appConfig();
    Record& cache = air ? cfg.getAirportCityData() : cfg.getTrainCityData();
    // The config's cache is used as is when it is a non-empty array. Otherwise the table is read
    // and the result cached only when it is an array, so a failed read is tried again on the next
    // appearance.
    if (cache.is_array() && !cache.empty()) {
      rows = cache;
    } else {
      auto table = air ? cfg.getAirCityNameFile() : cfg.getTrainCityNameFile();
      if (auto read = table ? readCityTable(*table) : std::nullopt; read && read->is_array()) {
        rows = *read;
        if (air)
          cfg.setAirportCityData(rows);
        else
          cfg.setTrainportCityData(rows);
      }
    }
  }
  defaultSortDescriptors(rows);
}

void CityListViewController::defaultSortDescriptors(const Record& rows) {
  std::vector<intercity::City> sorted;
  // Stable, so cities with equal pinyin keep the table's order; pinyin is compared in plain byte
  // order.
  for (const auto& row : rows) sorted.push_back(intercity::valueOf<intercity::City>(row));
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const intercity::City& a, const intercity::City& b) { return a.pinyin < b.pinyin; });
  m_pFliterDataAry.clear();
  for (const auto& city : sorted) m_pFliterDataAry.push_back(city.name + "#" + city.code + "#" + city.pinyin);
  // The shown list starts as the whole list, and a search replaces it with a subset.
  m_pTrainDataAry = m_pFliterDataAry;
  if (m_pCityTable) m_pCityTable->reloadData();
}

// ---- searching ----

std::string CityListViewController::changeTextMehtod(const std::string& text) {
  // Each full-width bracket or question mark becomes its ASCII form, so "（a）" becomes "(a)". The
  // next search starts after the inserted text, so replaced text is never scanned again.
  static const std::pair<std::string_view, std::string_view> kFullWidth[] = {{"（", "("}, {"）", ")"}, {"？", "?"}};
  std::string out = text;
  for (auto [from, to] : kFullWidth)
    for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
      out.replace(at, from.size(), to);
  return out;
}

// The entries whose pinyin starts with the text, else those whose name does.
std::vector<std::string> CityListViewController::filter(const std::string& text) const {
  auto matching = [this](const std::string& pattern) {
    std::vector<std::string> out;
    for (const auto& entry : m_pFliterDataAry)
      if (platform::text::wildcardMatches(pattern, entry)) out.push_back(entry);
    return out;
  };
  // The first pattern needs the text right after the entry's second "#": for example "BJ" lowers
  // to "bj" and matches an entry ending "#bj". The name pattern runs only when no pinyin matches.
  // Only the pattern is lowered, not the entries.
  auto byPinyin = matching(lowerAscii("*#*#" + text + "*"));
  if (!byPinyin.empty()) return byPinyin;
  return matching(lowerAscii(text + "*#*"));
}

void CityListViewController::showSearchResults(const std::string& text) {
  // Empty text shows the whole list but stays in search mode, with one section.
  m_iMarkList = kSearch;
  m_pTrainDataAry = text.empty() ? m_pFliterDataAry : filter(changeTextMehtod(text));
  if (m_pCityTable) m_pCityTable->reloadData();
}

void CityListViewController::endSearch() {
  m_iMarkList = kBrowse;
  if (m_pCitySearchBar) {
    m_pCitySearchBar->setText("");
    m_pCitySearchBar->resignFirstResponder();
  }
  if (m_pCityTable) m_pCityTable->reloadData();
}

void CityListViewController::searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) {
  showSearchResults(text);
}

void CityListViewController::searchBarSearchButtonClicked(platform::ui::SearchBar& bar) {
  // Only hides the keyboard: the results were already shown as the text changed.
  bar.resignFirstResponder();
  if (m_pCityTable) m_pCityTable->reloadData();
}

// Cancel also brings back the whole list, so browsing after it shows every city.
void CityListViewController::searchBarCancelButtonClicked(platform::ui::SearchBar&) {
  m_pTrainDataAry = m_pFliterDataAry;
  endSearch();
}

std::vector<std::string> CityListViewController::sectionIndexTitlesForTableView(TableView&) {
  std::vector<std::string> letters;
  // Always the 26 capital letters, whatever cities exist.
  for (char c = 'A'; c <= 'Z'; ++c) letters.emplace_back(1, c);
  return letters;
}

// A letter searches as if typed; the table does not scroll.
int CityListViewController::sectionForSectionIndexTitle(TableView&, const std::string& title, int) {
  // The returned -1 leaves the table where it is. A tapped "B" goes into the field as "b" and is
  // searched like typed text.
  const std::string letter = lowerAscii(title);
  if (m_pCitySearchBar) m_pCitySearchBar->setText(letter);
  showSearchResults(letter);
  return -1;
}

// ---- the table ----

const std::vector<std::string>& CityListViewController::rowsOf(int section) const {
  // Browse sections 0 and 1 are the history and the popular cities; browse section 2 and the one
  // search section both read m_pTrainDataAry.
  if (m_iMarkList == kBrowse && section == 0) return m_PHistoryAry;
  if (m_iMarkList == kBrowse && section == 1) return m_pHotCity;
  return m_pTrainDataAry;
}

int CityListViewController::numberOfSectionsInTableView(TableView&) { return m_iMarkList == kBrowse ? 3 : 1; }

int CityListViewController::numberOfRowsInSection(TableView&, int section) { return int(rowsOf(section).size()); }

std::string CityListViewController::titleForHeaderInSection(TableView&, int section) {
  if (m_iMarkList != kBrowse) return platform::ui::localized("List of Cities");
  static const char* kTitles[] = {"History", "Popular Cities", "List of Cities"};
  // Section numbers outside 0 to 2 get an empty title.
  return section >= 0 && section < 3 ? platform::ui::localized(kTitles[section]) : "";
}

std::shared_ptr<platform::ui::TableViewCell> CityListViewController::cellForRowAtIndexPath(TableView& table,
                                                                                           const IndexPath& ip) {
  // Styling happens only when a cell is made; a reused cell just gets new text.
  auto cell = table.dequeueReusableCellWithIdentifier("city");
  if (!cell) {
    cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "city");
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setTextColor(platform::base::Color::black());
    cell->textLabel()->setBackgroundColor(platform::base::Color::clear());
  }
  const auto& rows = rowsOf(ip.section);
  // A row past the vector's end shows empty text instead of reading out of range; only the name
  // part of the entry is shown.
  cell->textLabel()->setText(ip.row < int(rows.size()) ? std::string(cityEntryName(rows[size_t(ip.row)])) : "");
  return cell;
}

void CityListViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  // Keeps the picker alive through backToFatherView, which pops it and may drop the last other
  // reference.
  auto keep = sharedAs<CityListViewController>();
  // Recorded only in browse mode, where the section numbers mean history, popular or the full
  // list.
  if (m_iMarkList == kBrowse) selectIndex = ip;
  const auto& rows = rowsOf(ip.section);
  // An out-of-range row picks nothing but still pops, so the caller sees an empty result.
  if (ip.row >= 0 && ip.row < int(rows.size())) {
    const std::string entry = rows[size_t(ip.row)];
    m_pUserMsgAry = splitCityEntry(entry);
    saveData(entry);
  }
  if (m_pCitySearchBar) {
    m_pCitySearchBar->setText("");
    m_pCitySearchBar->resignFirstResponder();
  }
  backToFatherView();
}

void CityListViewController::saveData(const std::string& entry) {
  historyOfKind().add(entry);
  // The section is refreshed from the store afterwards, so it shows whatever order and limit the
  // store kept.
  m_PHistoryAry = historyOfKind().texts();
}

void CityListViewController::backToFatherView() { BasicViewController::backToFatherView(); }
