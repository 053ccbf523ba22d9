// The city database the app ships: both city tables, complete rows, one code
// per name, the popular lists' codes equal to their rows', and the service
// city and the offline catalogue's cities in both tables. The rules are shown
// to catch each fault on small databases of their own.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "platform/store/database.h"
#include "src/intercity/CityEntries.h"
#include "tests/support/test_env.h"

namespace {

using platform::store::Database;

// What is wrong with one city table; empty when nothing is.
std::vector<std::string> cityTableProblems(Database& db, const std::string& table) {
  if (!db.use([&](auto& c) { return c.tableExists(table); })) return {"no table " + table};
  auto rows = db.query("SELECT CITY_NAME, CITY_CODE, CITY_PINYIN FROM \"" + table + "\"");
  if (!rows) return {"unreadable " + table};
  std::vector<std::string> problems;
  std::map<std::string, std::string> codeOf;
  for (size_t i = 0; i < rows->size(); ++i) {
    const auto& row = rows->rows[i];
    bool complete = true;
    for (const auto& value : row) complete &= value.is_string() && !value.get<std::string>().empty();
    if (!complete) {
      problems.push_back(table + ": incomplete row " + std::to_string(i));
      continue;
    }
    auto [it, added] = codeOf.emplace(row[0].get<std::string>(), row[1].get<std::string>());
    if (!added && it->second != row[1].get<std::string>())
      problems.push_back(table + ": " + it->first + " has two codes");
  }
  return problems;
}

// The code of a name in a table, or "" when the table lacks it.
std::string codeIn(Database& db, const std::string& table, const std::string& name) {
  auto rows = db.query("SELECT CITY_CODE FROM \"" + table + "\" WHERE CITY_NAME = ?1", {name});
  return rows && !rows->empty() ? rows->rows[0][0].get<std::string>() : "";
}

TEST(CityDatabase, ShippedTablesAreCompleteAndAgreeWithThePopularLists) {
  auto db = Database::open(hesha::test::generatedDir() / "CitySql.s3db", Database::Mode::ReadOnly);
  ASSERT_TRUE(db);
  for (const char* table : {"TrainCity", "AirCity"})
    EXPECT_EQ(cityTableProblems(*db, table), std::vector<std::string>{});

  for (auto [kind, table] :
       std::vector<std::pair<int, std::string>>{{kTrainCities, "TrainCity"}, {kAirCities, "AirCity"}})
    for (const auto& entry : popularCities(kind)) {
      auto fields = splitCityEntry(entry);
      EXPECT_EQ(codeIn(*db, table, fields[0]), fields[1]) << table << " " << entry;
    }
  EXPECT_EQ(codeIn(*db, "TrainCity", "禾沙"), kHomeTrainCode);
  EXPECT_EQ(codeIn(*db, "AirCity", "禾沙"), kHomeAirCode);
  for (const char* city : {"沙洲", "青禾"})
    for (const char* table : {"TrainCity", "AirCity"}) EXPECT_NE(codeIn(*db, table, city), "") << table << city;
  // The same codes as the stand-in server's timetables.
  EXPECT_EQ(codeIn(*db, "TrainCity", "沙洲"), "SZU");
  EXPECT_EQ(codeIn(*db, "AirCity", "青禾"), "QHA");
}

TEST(CityDatabase, RulesCatchATwoCodeNameAMissingValueAndAMissingTable) {
  hesha::test::TempDir dir;
  auto db = Database::open(dir.path() / "cities.s3db");
  ASSERT_TRUE(db);
  ASSERT_TRUE(
      db->exec("CREATE TABLE Good (CITY_NAME text, CITY_CODE text, CITY_PINYIN text);"
               "INSERT INTO Good VALUES ('西安', 'SIA', 'xian'), ('北京', 'BJS', 'beijing');"
               "CREATE TABLE Twice (CITY_NAME text, CITY_CODE text, CITY_PINYIN text);"
               "INSERT INTO Twice VALUES ('西安', 'XIY', 'xian'), ('西安', 'SIA', 'xian');"
               "CREATE TABLE Holes (CITY_NAME text, CITY_CODE text, CITY_PINYIN text);"
               "INSERT INTO Holes VALUES ('北京', NULL, 'beijing');"));
  EXPECT_EQ(cityTableProblems(*db, "Good"), std::vector<std::string>{});
  EXPECT_EQ(cityTableProblems(*db, "Twice"), std::vector<std::string>{"Twice: 西安 has two codes"});
  EXPECT_EQ(cityTableProblems(*db, "Holes"), std::vector<std::string>{"Holes: incomplete row 0"});
  EXPECT_EQ(cityTableProblems(*db, "Gone"), std::vector<std::string>{"no table Gone"});
}

}  // namespace
