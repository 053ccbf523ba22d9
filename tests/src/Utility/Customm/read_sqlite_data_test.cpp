/*
 * Exercises ReadSqliteData across its tables: the key-value table, the main page tiles, the
 * per-user message box, the image cache and the built city tables. Each read takes a table name
 * and a mark. On the key-value table mark 0 reads one value, while for tiles and messages mark 0
 * lists what is shown and mark 1 lists everything. The fixture installs the app configuration and
 * then takes the shared configuration and store from the factory. A fresh store whose first read
 * is a city table reads the read-only city database, while the shared store stays on the local
 * one.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "platform/base/log.h"
#include "platform/store/sandbox.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "tests/src/Utility/Customm/core_test_env.h"

using platform::base::Record;

namespace {

class StoreTest : public hesha::test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // Must run before cfg and store are taken, so both come from the installed factory.
    install(hesha::test::appConfig());
    cfg = factory()->getLocalCfg();
    store = factory()->getReadSqliteData();
  }
  std::vector<std::string> texts(const Record& rows, const std::string& column) {
    std::vector<std::string> out;
    // "<absent>" marks a row that lacks the column, telling it apart from an empty value.
    for (const auto& row : rows) out.push_back(row.value(column, "<absent>"));
    return out;
  }
  std::shared_ptr<LocalCfg> cfg;
  std::shared_ptr<ReadSqliteData> store;
};

TEST_F(StoreTest, KeyValueUpsertKeepsOneRowPerKeyAnyText) {
  const std::string kv = keyValueTable();
  EXPECT_FALSE(store->getFileData(kv, "DESKEY", 0));
  store->insertVersionData(kv, "DESKEY", "first");
  store->insertVersionData(kv, "DESKEY", "second");
  // A key holding quotes, a semicolon and a comment marker is stored and matched as plain text.
  store->insertVersionData(kv, "it's \"quoted\"; --", "q");
  EXPECT_EQ(store->getFileData(kv, "DESKEY", 0), "second");
  EXPECT_EQ(store->getFileData(kv, "it's \"quoted\"; --", 0), "q");
  // Lookups match the whole key, so a prefix of a stored key finds nothing.
  EXPECT_FALSE(store->getFileData(kv, "it's", 0));
  EXPECT_FALSE(store->getFileData(kv, "DESKEY", 2)) << "only marks 0 and 1 read";
  EXPECT_EQ(*store->readSqliteFile(kv, 1), Record::array()) << "a key-value table lists nothing";

  store->deleteMessage(kv, "DESKEY");
  EXPECT_FALSE(store->getFileData(kv, "DESKEY", 0));
  // Deleting one key leaves the other keys in place.
  EXPECT_EQ(store->getFileData(kv, "it's \"quoted\"; --", 0), "q");
}

TEST_F(StoreTest, MainPageTilesByStateTagAndTitle) {
  const std::string main = *cfg->getMainPageSqliteFile();
  store->insertData(main, "0", "1", "BusRootViewController", "公交", "101", "A");
  store->insertData(main, "1", "2", "ParkingViewController", "停车", "105", "X");
  store->insertData(main, "2", "3", "TrainEnquiryViewController", "火车", "108", "M");
  store->insertData(main, "0", "7", "Other", "其它", "999", "X");  // same nameKey: only the position changes

  auto shown = *store->readSqliteFile(main, 0);
  // Mark 0 leaves out tiles in state X, so of tags 101, 105 and 108 only 101 and 108 are shown.
  EXPECT_EQ(texts(shown, "itemTag"), (std::vector<std::string>{"101", "108"})) << "withdrawn tiles are left out";
  auto all = *store->readSqliteFile(main, 1);
  // Mark 1 lists all three tiles in insert order. The first tile's jsonData is now 7 from the
  // fourth insert, while its state stays A.
  EXPECT_EQ(texts(all, "jsonData"), (std::vector<std::string>{"7", "2", "3"}));
  EXPECT_EQ(texts(all, "itemState"), (std::vector<std::string>{"A", "X", "M"}));

  // On the tile table, mark 1 looks up a state by itemTag; an unknown tag gives no value.
  EXPECT_EQ(store->getFileData(main, "105", 1), "X");
  EXPECT_FALSE(store->getFileData(main, "404", 1));

  store->updataData(main, "108", "A", "9");
  EXPECT_EQ(store->getFileData(main, "108", 1), "A");

  // A tile written by title alone has NULL columns; they are left out and the columns after them kept.
  store->insertVersionData(main, "天气", "4");
  all = *store->readSqliteFile(main, 1);
  ASSERT_EQ(all.size(), 4u);
  // The row record carries only its non-NULL columns, here jsonData and itemTitle.
  EXPECT_EQ(all[3], (Record{{"jsonData", "4"}, {"itemTitle", "天气"}}));
  store->insertVersionData(main, "天气", "5");
  // A second write under the same title updates that row rather than adding a fifth.
  EXPECT_EQ((*store->readSqliteFile(main, 1))[3]["jsonData"], "5");
}

TEST_F(StoreTest, MessagesBelongToTheirUser) {
  const std::string box = *cfg->getMessageBoxFile();
  // Each message is added for one user id, with a title built from the notice id.
  auto add = [&](const std::string& notice, const std::string& user) {
    store->insertMsgData(box, "标题 " + notice, "内容", "1", "", "2026-01-01 08:00:00", "T", "I", notice, "", "dev",
                         "0", user);
  };
  add("n1", "alice");
  add("n1", "bob");
  add("n2", "alice");

  logIn("alice");
  // The first user sees only their own copies, n1 and n2.
  EXPECT_EQ(texts(*store->readSqliteFile(box, 0), "msgNoticeIdID"), (std::vector<std::string>{"n1", "n2"}));
  // Alice reads n1, then deletes n2: Bob's copy of n1 stays unread and his list untouched.
  store->insertVersionData(box, "n1", "1");
  store->deleteMessage(box, "n2");
  auto alice = *store->readSqliteFile(box, 0);
  ASSERT_EQ(alice.size(), 1u);
  EXPECT_EQ(alice[0]["msgState"], "1");
  EXPECT_EQ(alice[0]["msgTitle"], "标题 n1");
  EXPECT_EQ(alice[0]["msguserID"], "alice");

  // Removed, n2 stays removed for Alice: the server bringing it again, or a
  // read mark, does not list it again.
  add("n2", "alice");
  store->insertVersionData(box, "n2", "1");
  // Mark 0 keeps n2 hidden although it was added and marked read again, while mark 1 still lists
  // it.
  EXPECT_EQ(texts(*store->readSqliteFile(box, 0), "msgNoticeIdID"), (std::vector<std::string>{"n1"}));
  EXPECT_EQ(texts(*store->readSqliteFile(box, 1), "msgNoticeIdID"), (std::vector<std::string>{"n1", "n2"}))
      << "a removed message is still known";

  logIn("bob");
  store->deleteMessage(box, "n2");  // not his: nothing happens
  auto bob = *store->readSqliteFile(box, 0);
  ASSERT_EQ(bob.size(), 1u);
  // The second user's n1 is still unread, so the first user's read mark did not reach it.
  EXPECT_EQ(bob[0]["msgState"], "0");

  // A fetched message that exists already only changes that user's read state.
  store->insertMsgData(box, "", "", "", "", "", "", "", "n1", "", "", "1", "bob");
  EXPECT_EQ((*store->readSqliteFile(box, 0))[0]["msgState"], "1");
  EXPECT_EQ((*store->readSqliteFile(box, 0))[0]["msgTitle"], "标题 n1");

  logOut();
  EXPECT_EQ(*store->readSqliteFile(box, 0), Record::array()) << "nobody logged in: the empty user's messages";
  add("n3", "");
  // A message for the empty user id is listed while nobody is logged in.
  EXPECT_EQ(store->readSqliteFile(box, 0)->size(), 1u);
}

TEST_F(StoreTest, CityTablesComeFromTheBuiltCityDatabase) {
  const std::string train = *cfg->getTrainCityNameFile();
  const std::string air = *cfg->getAirCityNameFile();
  ReadSqliteData cityStore(cfg->storeTables());  // a fresh store whose first read is a city table
  auto trains = *cityStore.readSqliteFile(train, 0);
  ASSERT_GE(trains.size(), 40u);
  EXPECT_EQ(trains[0], (Record{{"CITY_NAME", "禾沙"}, {"CITY_CODE", "HSQ"}, {"CITY_PINYIN", "hesha"}}));
  // Every city row has exactly the three columns.
  for (const auto& row : trains) EXPECT_EQ(row.size(), 3u) << row.dump();
  // A second fresh store, so that its first read is the air table.
  auto airs = *ReadSqliteData(cfg->storeTables()).readSqliteFile(air, 0);
  ASSERT_GE(airs.size(), 30u);
  EXPECT_EQ(airs[1]["CITY_CODE"], "BJS");

  // The city database is read only: writes through a city-bound store change nothing.
  cityStore.insertVersionData(keyValueTable(), "k", "v");
  EXPECT_FALSE(cityStore.getFileData(keyValueTable(), "k", 0));

  // The shared store is bound to the local database and never reads the city tables.
  store->insertVersionData(keyValueTable(), "k", "v");
  // The shared store, on the local database, lists nothing for the train table.
  EXPECT_EQ(*store->readSqliteFile(train, 0), Record::array());
}

TEST_F(StoreTest, EraseEmptiesAndDropRemoves) {
  const std::string kv = keyValueTable();
  store->insertVersionData(kv, "a", "1");
  store->insertVersionData(kv, "b", "2");
  // Erasing removes the rows but keeps the table, so later inserts still work.
  store->eraseTable(kv);
  EXPECT_TRUE(store->tableExists(kv));
  EXPECT_FALSE(store->getFileData(kv, "a", 0));
  store->insertVersionData(kv, "a", "3");
  EXPECT_EQ(store->getFileData(kv, "a", 0), "3");

  EXPECT_TRUE(store->deleteTable(kv));
  EXPECT_FALSE(store->tableExists(kv));
  // The second drop finds no table and answers false.
  EXPECT_FALSE(store->deleteTable(kv));
  // Erasing a table that was never made does not create it.
  store->eraseTable("never_made");
  EXPECT_FALSE(store->tableExists("never_made"));
}

TEST_F(StoreTest, ImageCacheKeepsBytes) {
  const std::string images = *cfg->getImageCacheTableName();
  // The bytes include zeros and control bytes, which a text-based round trip would cut or change.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\x01", 11);
  store->insertImgaeData(images, png, "banner-1", "2026-01-01 08:00:00");
  std::string got, error;
  store->selectImageData(
      images, "banner-1", [&](const std::string& d) { got = d; }, [&](const std::string& e) { error = e; });
  EXPECT_EQ(got, png);
  store->selectImageData(
      images, "banner-2", [&](const std::string& d) { got = d; }, [&](const std::string& e) { error = e; });
  // A missing image answers through the error callback with the text "error".
  EXPECT_EQ(error, "error");
}

TEST_F(StoreTest, AnUnopenableDatabaseAnswersNothing) {
  // The database's place is taken by a folder.
  std::filesystem::create_directories(UICustommFile::dataFilePath("localCacheDatabase.sqlite3") / "x");
  // Static so that the non-capturing sink lambda can reach it; cleared before use.
  static std::vector<std::string> logged;
  logged.clear();
  platform::base::setLogSink([](platform::base::LogLevel, std::string_view text) { logged.emplace_back(text); });
  ReadSqliteData broken(cfg->storeTables());
  broken.insertVersionData(keyValueTable(), "a", "1");
  EXPECT_FALSE(broken.getFileData(keyValueTable(), "a", 0));
  EXPECT_FALSE(broken.readSqliteFile(*cfg->getMainPageSqliteFile(), 1));
  // The sink is reset right after the calls, so later logging does not land in this vector.
  platform::base::setLogSink(nullptr);
  // Failing to open the database is logged with exactly this text.
  EXPECT_NE(std::find(logged.begin(), logged.end(), "数据库打开失败"), logged.end());
}

TEST_F(StoreTest, CallersOnSeveralThreadsDoNotInterleave) {
  const std::string kv = keyValueTable();
  std::vector<std::thread> threads;
  // Four threads each write 25 keys twice; every key's final value must be the later, v-prefixed
  // one.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const std::string key = std::to_string(t) + "-" + std::to_string(i);
        store->insertVersionData(kv, key, key);
        store->insertVersionData(kv, key, "v" + key);
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 25; ++i) {
      const std::string key = std::to_string(t) + "-" + std::to_string(i);
      EXPECT_EQ(store->getFileData(kv, key, 0), "v" + key);
    }
}

}  // namespace
