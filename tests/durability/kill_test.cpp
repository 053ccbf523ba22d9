// Writers killed at random points. A child process runs one writer and says
// on a pipe when it has opened its files and after each commit; the parent
// kills it (SIGKILL) a seeded number of commits in, while it is busy with the
// next one, and then reads back a copy of the files: every commit the child
// reported is there and whole, at most the one in flight besides, nothing is
// half-written, and the next child opens the files and goes on from there.
// The temporary files that a kill leaves of an atomic write never outlive the
// next child's start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/crypto/crypto.h"
#include "platform/device/text_messages.h"
#include "platform/map/offline_map.h"
#include "platform/map/packages.h"
#include "platform/net/file_download.h"
#include "platform/store/append_log.h"
#include "platform/store/atomic_file.h"
#include "platform/store/database.h"
#include "platform/store/keychain.h"
#include "platform/store/plist.h"
#include "platform/store/sandbox.h"
#include "platform/store/user_defaults.h"
#include "server/citysim.h"
#include "server/mailbox.h"
#include "server/store.h"
#include "src/Utility/Customm/CHKeychain.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using platform::base::Record;

constexpr unsigned kSeed = 20261213;

// The bytes of commit j: longer than a disk page or an SQLite page, and
// different for every j, so that a torn or mixed-up value shows.
std::string payload(int j, size_t size) {
  std::string out = "commit " + std::to_string(j) + ":";
  uint32_t x = 2166136261u ^ static_cast<uint32_t>(j);
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    out += static_cast<char>('a' + (x >> 16) % 26);
  }
  return out;
}
std::string key(int j) { return "entry-" + std::to_string(j); }

std::optional<std::string> readFile(const fs::path& p) { return platform::store::readWholeFile(p); }

// The child's end of the pipe. A line is far below PIPE_BUF, so it arrives whole or not at all.
class Pipe {
 public:
  explicit Pipe(int fd) : fd_(fd) {}
  void say(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(fd_, text.data(), text.size()) < 0) ::_exit(4);
  }
  void opened() { say("opened"); }
  void committed(int j) { say("committed " + std::to_string(j)); }
  void broken(const std::string& why) { say("broken " + why); }

 private:
  int fd_;
};

// What the parent found: how many commits the files hold (1..commits, each
// whole), or the fault.
struct Verdict {
  int commits = 0;
  std::string fault;
};
Verdict holds(int commits) { return {commits, {}}; }
Verdict fault(std::string why) { return {-1, std::move(why)}; }

struct Writer {
  const char* name;
  int kills;  // the costlier a child's start, the fewer
  // Whether the child's start already removes the temporary files an earlier
  // kill left (else its first commit does).
  bool startClearsTemporaries;
  // Child: opens the files (checking what the last kill left), says
  // "opened", then commits from `next` on until it is killed.
  std::function<void(const fs::path& dir, int next, Pipe& pipe)> run;
  // Parent: reads the files back.
  std::function<Verdict(const fs::path& dir)> check;
  // An append-only file: some kills then land at a chosen byte of an append.
  fs::path (*log)(const fs::path& dir) = nullptr;
};

// Test names and failures show the writer by its name.
void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

// Waits in the child for the kill, once it has nothing more to write.
[[noreturn]] void idle() {
  for (;;) ::pause();
}

// ---- the app's local store --------------------------------------------------

ReadSqliteData::Tables storeTables() { return {"MainPage", "MessageBox", "TrainCity", "AirCity", "ImageCache"}; }
constexpr const char* kKeyValue = "VersionMsg";
fs::path localDatabase(const fs::path& dir) { return dir / "localCacheDatabase.sqlite3"; }

void writeLocalStore(const fs::path& dir, int next, Pipe& pipe) {
  ReadSqliteData store(storeTables(), localDatabase(dir), dir / "CitySql.s3db");
  if (!store.creatDatabase()) return pipe.broken("the local store does not open");
  if (next > 1 && store.getFileData(kKeyValue, key(next - 1), 0) != payload(next - 1, 3000))
    return pipe.broken("the last commit does not read back");
  pipe.opened();
  for (int j = next;; ++j) {
    store.insertVersionData(kKeyValue, key(j), payload(j, 3000));
    pipe.committed(j);
  }
}

Verdict checkLocalStore(const fs::path& dir) {
  if (!fs::exists(localDatabase(dir))) return holds(0);
  {
    auto db = platform::store::Database::open(localDatabase(dir));
    if (!db) return fault("the database does not open");
    auto rows = db->query("PRAGMA integrity_check");
    if (!rows || rows->empty() || rows->value(0, "integrity_check") != "ok") return fault("the database is damaged");
  }
  ReadSqliteData store(storeTables(), localDatabase(dir), dir / "CitySql.s3db");
  int n = 0;
  while (auto value = store.getFileData(kKeyValue, key(n + 1), 0)) {
    if (*value != payload(n + 1, 3000)) return fault(key(n + 1) + " holds another value");
    ++n;
  }
  for (int j = n + 2; j <= n + 4; ++j)
    if (store.getFileData(kKeyValue, key(j), 0)) return fault(key(j) + " is there without " + key(n + 1));
  return holds(n);
}

// ---- property lists -----------------------------------------------------------

fs::path plistFile(const fs::path& dir) { return dir / "Documents" / "history.plist"; }
Record plistEntry(int j) { return {{"index", j}, {"text", payload(j, 400)}}; }

// In the sandbox's documents, as the app keeps its lists.
void writePlists(const fs::path& dir, int next, Pipe& pipe) {
  platform::store::Sandbox::setRoot(dir);
  const fs::path file = platform::store::Sandbox::documents() / plistFile(dir).filename();
  Record list = Record::array();
  for (int i = 1; i < next; ++i) list.push_back(plistEntry(i));
  if (next > 1 && platform::store::readPlist(file) != list) return pipe.broken("the list does not read back");
  pipe.opened();
  for (int j = next;; ++j) {
    list.push_back(plistEntry(j));
    if (!platform::store::writePlist(file, list)) return pipe.broken("a write failed");
    pipe.committed(j);
  }
}

Verdict checkPlists(const fs::path& dir) {
  if (!fs::exists(plistFile(dir))) return holds(0);
  auto list = platform::store::readPlist(plistFile(dir));
  if (!list || !list->is_array()) return fault("the file is not a whole property list");
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i] != plistEntry(static_cast<int>(i) + 1)) return fault("entry " + std::to_string(i + 1) + " differs");
  return holds(static_cast<int>(list->size()));
}

// ---- user defaults --------------------------------------------------------------

fs::path defaultsFile(const fs::path& dir) { return dir / "Library" / "Preferences" / "defaults.json"; }

void writeDefaults(const fs::path& dir, int next, Pipe& pipe) {
  platform::store::UserDefaults defaults(defaultsFile(dir));
  if (next > 1 && defaults.text(key(next - 1)) != payload(next - 1, 600))
    return pipe.broken("the last commit does not read back");
  pipe.opened();
  for (int j = next;; ++j) {
    defaults.setText(key(j), payload(j, 600));
    if (!defaults.synchronize()) return pipe.broken("a write failed");
    pipe.committed(j);
  }
}

Verdict checkDefaults(const fs::path& dir) {
  auto bytes = readFile(defaultsFile(dir));
  if (!bytes) return holds(0);
  // Parsed here rather than through UserDefaults, which starts empty from a damaged file.
  Record values = Record::parse(*bytes, nullptr, false);
  if (!values.is_object()) return fault("the file is not a whole JSON object");
  int n = 0;
  for (; values.contains(key(n + 1)); ++n)
    if (values[key(n + 1)] != payload(n + 1, 600)) return fault(key(n + 1) + " holds another value");
  if (values.size() != static_cast<size_t>(n)) return fault("entries past a missing one");
  return holds(n);
}

// ---- keychain items ----------------------------------------------------------------

// One item replaced at every commit (as the account record is) and one new
// item per commit: through the store's keychain, and through the app's
// wrapper of it, in the sandbox.
void writeKeychain(const fs::path& dir, int next, Pipe& pipe) {
  platform::store::Keychain keychain(dir / "keychain");
  if (next > 1 && !keychain.load(key(next - 1))) return pipe.broken("the last item does not read back");
  pipe.opened();
  for (int j = next;; ++j) {
    if (!keychain.save("account", {{"commit", j}, {"secret", payload(j, 300)}}) ||
        !keychain.save(key(j), {{"secret", payload(j, 300)}}))
      return pipe.broken("a save failed");
    pipe.committed(j);
  }
}

void writeAppKeychain(const fs::path& dir, int next, Pipe& pipe) {
  platform::store::Sandbox::setRoot(dir);
  CHKeychain::load("account");  // as the app does first
  if (next > 1 && !CHKeychain::load(key(next - 1))) return pipe.broken("the last item does not read back");
  pipe.opened();
  for (int j = next;; ++j) {
    CHKeychain::save("account", {{"commit", j}, {"secret", payload(j, 300)}});
    CHKeychain::save(key(j), {{"secret", payload(j, 300)}});
    pipe.committed(j);
  }
}

// The sandbox's keychain folder is <root>/keychain, as the store's own above.
Verdict checkKeychain(const fs::path& dir) {
  platform::store::Keychain keychain(dir / "keychain");
  int n = 0;
  while (auto item = keychain.load(key(n + 1))) {
    if (*item != Record{{"secret", payload(n + 1, 300)}}) return fault(key(n + 1) + " holds another value");
    ++n;
  }
  if (keychain.load(key(n + 2))) return fault(key(n + 2) + " is there without " + key(n + 1));
  auto account = keychain.load("account");
  if (!account) {
    if (n > 0 || fs::exists(keychain.itemPath("account"))) return fault("the replaced item is lost");
    return holds(n);
  }
  const int commit = account->value("commit", -1);
  if (commit < n || commit > n + 1 || account->value("secret", "") != payload(commit, 300))
    return fault("the replaced item holds another value");
  return holds(n);
}

// ---- downloads ----------------------------------------------------------------------

constexpr size_t kFileSize = 32 * 1024;
fs::path downloaded(const fs::path& dir, int j) { return dir / "Downloads" / ("file-" + std::to_string(j)); }

// The body in pieces, so that a kill often finds a transfer half done.
hesha::test::FakeReply sliced(std::string body) {
  auto reply = hesha::test::FakeReply::of(200, "application/octet-stream", std::move(body));
  reply.pieces = 4;
  reply.pauseSeconds = 0.001;
  return reply;
}

void writeDownloads(const fs::path& dir, int next, Pipe& pipe) {
  hesha::test::FakeHttpServer server;
  pipe.opened();
  for (int j = next;; ++j) {
    server.on("/file/" + std::to_string(j), sliced(payload(j, kFileSize)));
    std::optional<platform::net::Error> result;
    platform::net::FileDownload::start({server.baseUrl() + "file/" + std::to_string(j), downloaded(dir, j)}, nullptr,
                                       [&](const platform::net::Error& error) { result = error; });
    if (!platform::base::RunLoop::main().runUntil([&] { return result.has_value(); }, 60) || !result->ok())
      return pipe.broken("download " + std::to_string(j) + " failed");
    pipe.committed(j);
  }
}

// Whatever is left of an unfinished transfer: nothing, or the file's first bytes.
std::string partialFault(const fs::path& partial, const std::string& whole) {
  auto bytes = readFile(partial);
  if (bytes && whole.compare(0, bytes->size(), *bytes) != 0) return partial.filename().string() + " is not a prefix";
  return {};
}

Verdict checkDownloads(const fs::path& dir) {
  int n = 0;
  while (auto bytes = readFile(downloaded(dir, n + 1))) {
    if (*bytes != payload(n + 1, kFileSize)) return fault(downloaded(dir, n + 1).filename().string() + " is torn");
    ++n;
  }
  if (fs::exists(downloaded(dir, n + 2))) return fault("a file past a missing one");
  auto partial =
      partialFault(platform::net::FileDownload::partialPath(downloaded(dir, n + 1)), payload(n + 1, kFileSize));
  if (!partial.empty()) return fault(partial);
  return holds(n);
}

// ---- offline-map packages ------------------------------------------------------------

constexpr size_t kPackageSize = 16 * 1024;
std::string code(int j) { return "p" + std::to_string(j); }
fs::path mapsFolder(const fs::path& dir) { return dir / "Documents" / "maps"; }

using platform::map::OfflineDownloadStatus;

void writeOfflineMaps(const fs::path& dir, int next, Pipe& pipe) {
  platform::store::Sandbox::setRoot(dir);
  platform::map::setBundledPackagePath({});
  hesha::test::FakeHttpServer server;
  // Enough packages for any round: the parent kills after at most three commits.
  const int last = next + 6;
  nlohmann::json cities = nlohmann::json::array();
  for (int j = 1; j <= last; ++j) {
    const std::string body = payload(j, kPackageSize);
    cities.push_back({{"code", code(j)},
                      {"name", code(j)},
                      {"version", 1},
                      {"size", body.size()},
                      {"sha256", platform::crypto::sha256Hex(body)},
                      {"url", "offline/" + code(j)}});
    server.on("/geo/offline/" + code(j), sliced(body));
  }
  server.on("/geo/offline/catalogue",
            hesha::test::FakeReply::json(
                nlohmann::json{{"status", 1}, {"provinces", {{{"name", "省"}, {"cities", cities}}}}}.dump()));
  auto& loop = platform::base::RunLoop::main();
  platform::map::OfflineMapService service(server.baseUrl() + "geo/", "key");
  std::optional<bool> read;
  service.reloadCatalogue([&](bool ok) { read = ok; });
  if (!loop.runUntil([&] { return read.has_value(); }, 60) || !*read) return pipe.broken("no catalogue");
  for (int i = 1; i < next; ++i)
    if (service.package(code(i))->itemStatus() != platform::map::OfflineItemStatus::Installed)
      return pipe.broken(code(i) + " is not listed as installed");
  pipe.opened();
  for (int j = next; j <= last; ++j) {
    std::mutex mutex;
    std::optional<OfflineDownloadStatus> ended;
    auto report = [&](OfflineDownloadStatus status, const platform::map::OfflineDownloadInfo&) {
      using S = OfflineDownloadStatus;
      if (status == S::Waiting || status == S::Started || status == S::Progress || status == S::Installing ||
          status == S::Done)
        return;
      std::lock_guard lock(mutex);
      ended = status;
    };
    if (!service.download(service.package(code(j)), report)) return pipe.broken(code(j) + " does not start");
    const bool over = loop.runUntil(
        [&] {
          std::lock_guard lock(mutex);
          return ended.has_value();
        },
        60);
    std::lock_guard lock(mutex);
    if (!over || *ended != OfflineDownloadStatus::MapDataChanged) return pipe.broken(code(j) + " was not installed");
    pipe.committed(j);
  }
  idle();
}

Verdict checkOfflineMaps(const fs::path& dir) {
  const fs::path maps = mapsFolder(dir);
  int n = 0;
  while (auto bytes = readFile(maps / (code(n + 1) + ".citypack"))) {
    if (*bytes != payload(n + 1, kPackageSize)) return fault(code(n + 1) + " is installed torn");
    ++n;
  }
  if (auto state = readFile(maps / "offline-state.json"); state && !Record::accept(*state))
    return fault("the download state is not whole");
  std::error_code ec;
  for (fs::directory_iterator it(maps, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == "offline-state.json" || platform::store::isTemporaryOf(name, "offline-state.json")) continue;
    const std::string next = code(n + 1);
    if (name == next + ".incoming" || name == next + ".incoming.download") {
      auto partial = partialFault(it->path(), payload(n + 1, kPackageSize));
      if (!partial.empty()) return fault(partial);
      continue;
    }
    if (name.ends_with(".citypack") && name != next + ".citypack") continue;  // 1..n, checked above
    return fault("a stray file: " + name);
  }
  return holds(n);
}

// ---- the stand-in server's store ----------------------------------------------------

constexpr std::int64_t kFirstAccount = 500000;
fs::path serverFile(const fs::path& dir) { return dir / "citysim.sqlite3"; }

// Each commit is one transaction over three tables: an account, its message and its favourite.
void writeServerStore(const fs::path& dir, int next, Pipe& pipe) {
  std::optional<citysim::Store> store;
  try {
    store.emplace(serverFile(dir));
  } catch (const std::exception& e) {
    return pipe.broken(std::string("the store does not open: ") + e.what());
  }
  pipe.opened();
  for (int j = next;; ++j) {
    const std::int64_t id = kFirstAccount + j;
    auto guard = store->lock();
    store->exec("BEGIN");
    store->prepare("INSERT INTO accounts (id, login_name, password_md5, created) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, id)
        .bind(2, key(j))
        .bind(3, platform::crypto::md5Hex(key(j)))
        .bind(4, j)
        .run();
    store->prepare("INSERT INTO messages (user_id, title, content, time) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, id)
        .bind(2, key(j))
        .bind(3, payload(j, 2000))
        .bind(4, j)
        .run();
    store->prepare("INSERT INTO favourites (user_id, kind, payload, created) VALUES (?1, 'place', ?2, ?3)")
        .bind(1, id)
        .bind(2, nlohmann::json{{"commit", j}}.dump())
        .bind(3, j)
        .run();
    store->exec("COMMIT");
    pipe.committed(j);
  }
}

Verdict checkServerStore(const fs::path& dir) {
  if (!fs::exists(serverFile(dir))) return holds(0);
  try {
    citysim::Store store(serverFile(dir));
    auto integrity = store.prepare("PRAGMA integrity_check");
    if (!integrity.step() || integrity.text(0) != "ok") return fault("the database is damaged");
    auto accounts = store.prepare("SELECT count(*), coalesce(max(id), 0) FROM accounts WHERE id > ?1");
    accounts.bind(1, kFirstAccount);
    accounts.step();
    const int n = static_cast<int>(accounts.integer(0));
    if (accounts.integer(1) != kFirstAccount + n && n > 0) return fault("accounts past a missing one");
    for (int j = 1; j <= n; ++j) {
      auto message = store.prepare("SELECT content FROM messages WHERE user_id = ?1");
      message.bind(1, kFirstAccount + j);
      if (!message.step() || message.text(0) != payload(j, 2000) || message.step())
        return fault(key(j) + ": its message is missing or torn");
      auto favourite = store.prepare("SELECT payload FROM favourites WHERE user_id = ?1");
      favourite.bind(1, kFirstAccount + j);
      if (!favourite.step() || favourite.text(0) != nlohmann::json{{"commit", j}}.dump() || favourite.step())
        return fault(key(j) + ": its favourite is missing or torn");
    }
    auto strays = store.prepare("SELECT count(*) FROM messages WHERE user_id > ?1");
    strays.bind(1, kFirstAccount + n);
    strays.step();
    if (strays.integer(0) != 0) return fault("a message without its account");
    return holds(n);
  } catch (const std::exception& e) {
    return fault(std::string("the store does not open: ") + e.what());
  }
}

// ---- append-only logs: the text-message outbox and the server's mailbox ---------------

// Two pages a line, so that an append is more than one page write.
constexpr size_t kLineSize = 8 * 1024;

// Every whole line of the file is the next commit, in order; only a torn
// last line, without its newline, may follow.
Verdict checkLines(const fs::path& file, const std::function<bool(const Record&, int)>& isCommit) {
  auto bytes = readFile(file);
  if (!bytes) return holds(0);
  int n = 0;
  for (size_t at = 0, newline; (newline = bytes->find('\n', at)) != std::string::npos; at = newline + 1, ++n)
    if (!isCommit(Record::parse(bytes->substr(at, newline - at), nullptr, false), n + 1))
      return fault("line " + std::to_string(n + 1) + " is not commit " + std::to_string(n + 1) + " whole");
  return holds(n);
}

std::string phone(int j) { return std::to_string(13800000000LL + j); }

void writeOutbox(const fs::path& dir, int next, Pipe& pipe) {
  using platform::device::MessageComposer;
  platform::store::Sandbox::setRoot(dir);
  const auto sent = MessageComposer::sentMessages();
  if (sent.size() != static_cast<size_t>(next - 1) || (next > 1 && sent.back().body != payload(next - 1, kLineSize)))
    return pipe.broken("the sent messages do not read back");
  pipe.opened();
  for (int j = next;; ++j) {
    if (!MessageComposer::present({{phone(j)}, payload(j, kLineSize)}, nullptr) ||
        !MessageComposer::finish(platform::device::MessageComposeResult::Sent))
      return pipe.broken("the composer does not send");
    MessageComposer::dismiss(false);
    platform::base::RunLoop::main().runUntilIdle();
    pipe.committed(j);
  }
}

fs::path outboxFile(const fs::path& dir) { return dir / "Messages" / "outbox.jsonl"; }

Verdict checkOutbox(const fs::path& dir) {
  Verdict found = checkLines(outboxFile(dir), [](const Record& line, int j) {
    return line.is_object() && line.value("to", Record()) == Record::array({phone(j)}) &&
           line.value("body", "") == payload(j, kLineSize);
  });
  if (!found.fault.empty()) return found;
  // And what the app reads back.
  platform::store::Sandbox::setRoot(dir);
  const auto sent = platform::device::MessageComposer::sentMessages();
  platform::store::Sandbox::setRoot({});
  if (sent.size() != static_cast<size_t>(found.commits)) return fault("the outbox reads another number of messages");
  for (int j = 1; j <= found.commits; ++j)
    if (sent[j - 1].body != payload(j, kLineSize) || sent[j - 1].recipients != std::vector{phone(j)})
      return fault("message " + std::to_string(j) + " reads back otherwise");
  return found;
}

citysim::Mail mail(int j) { return {"user" + std::to_string(j) + "@hesha.test", key(j), payload(j, kLineSize), j}; }
fs::path mailboxFile(const fs::path& dir) { return dir / citysim::Mailbox::kFileName; }

void writeMailbox(const fs::path& dir, int next, Pipe& pipe) {
  citysim::Mailbox mailbox(mailboxFile(dir));
  const auto mails = mailbox.all();
  if (mails.size() != static_cast<size_t>(next - 1) || (next > 1 && mails.back() != mail(next - 1)))
    return pipe.broken("the mails do not read back");
  pipe.opened();
  for (int j = next;; ++j) {
    try {
      mailbox.send(mail(j));
    } catch (const std::exception& e) {
      return pipe.broken(e.what());
    }
    pipe.committed(j);
  }
}

Verdict checkMailbox(const fs::path& dir) {
  Verdict found = checkLines(mailboxFile(dir), [](const Record& line, int j) {
    const citysim::Mail m = mail(j);
    return line.is_object() && line.value("to", "") == m.to && line.value("subject", "") == m.subject &&
           line.value("body", "") == m.body && line.value("sent", 0) == m.sent;
  });
  if (!found.fault.empty()) return found;
  const auto mails = citysim::Mailbox(mailboxFile(dir)).all();
  if (mails.size() != static_cast<size_t>(found.commits)) return fault("the mailbox reads another number of mails");
  for (int j = 1; j <= found.commits; ++j)
    if (mails[j - 1] != mail(j)) return fault("mail " + std::to_string(j) + " reads back otherwise");
  return found;
}

// ---- the kills ------------------------------------------------------------------------

const Writer kWriters[] = {
    {"LocalStore", 40, true, writeLocalStore, checkLocalStore},
    {"PropertyLists", 40, true, writePlists, checkPlists},
    {"UserDefaults", 40, true, writeDefaults, checkDefaults},
    {"Keychain", 40, true, writeKeychain, checkKeychain},
    {"AppKeychain", 30, true, writeAppKeychain, checkKeychain},
    {"Downloads", 24, true, writeDownloads, checkDownloads},
    // The download state's own writes clear its temporaries.
    {"OfflineMaps", 16, false, writeOfflineMaps, checkOfflineMaps},
    {"ServerStore", 32, true, writeServerStore, checkServerStore},
    {"TextOutbox", 24, true, writeOutbox, checkOutbox, outboxFile},
    {"ServerMailbox", 24, true, writeMailbox, checkMailbox, mailboxFile},
};

// The atomic writer's temporary files anywhere under dir.
std::set<fs::path> temporariesIn(const fs::path& dir) {
  constexpr size_t kSuffix = 11;  // ".tmp-XXXXXX"
  std::set<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > kSuffix && platform::store::isTemporaryOf(name, name.substr(0, name.size() - kSuffix)))
      found.insert(entry.path());
  }
  return found;
}

// ThreadSanitizer starts a thread of its own with the process's first other
// thread; it holds none of our locks across a fork.
#if defined(__SANITIZE_THREAD__)
constexpr int kSanitizerThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kSanitizerThreads = 1;
#else
constexpr int kSanitizerThreads = 0;
#endif
#else
constexpr int kSanitizerThreads = 0;
#endif

int threadsOfThisProcess() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return -1;
}

// Runs the writer in a child from commit `next` on and kills it once it has
// reported `wait` commits (0: once it has opened its files), or, given cutAt,
// lets the system end it (SIGXFSZ) at the write that would take a file past
// that many bytes: a kill at an exact byte of an append. Answers the last
// commit it reported, or nothing (with why) when it broke or died by itself.
std::optional<int> runAndKill(const Writer& writer, const fs::path& dir, int next, int wait,
                              std::optional<rlim_t> cutAt, std::string& why) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    why = "no pipe";
    return std::nullopt;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (cutAt) {
      const rlimit none{0, 0}, cut{*cutAt, *cutAt};
      if (::setrlimit(RLIMIT_CORE, &none) != 0 || ::setrlimit(RLIMIT_FSIZE, &cut) != 0) ::_exit(5);
    }
    Pipe pipe(fds[1]);
    writer.run(dir, next, pipe);
    idle();  // broken: the parent reads why and kills
  }
  ::close(fds[1]);
  // A writer that goes quiet for this long has hung: it is killed and the kill reported as such.
  constexpr auto kQuiet = std::chrono::seconds(60);
  hesha::test::Child child(pid, fds[0]);
  int reported = next - 1, seen = 0;
  bool killed = false;
  while (auto line = child.readLine(kQuiet)) {
    if (line->rfind("committed ", 0) == 0) {
      reported = std::atoi(line->c_str() + 10);
      ++seen;
    } else if (line->rfind("broken ", 0) == 0 && why.empty()) {
      why = line->substr(7);
    }
    const bool waited = !cutAt && ((*line == "opened" && wait == 0) || (seen > 0 && seen == wait));
    if (!killed && (!why.empty() || waited)) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
  }
  const hesha::test::ChildEnding ending = child.wait(kQuiet);
  if (!why.empty()) return std::nullopt;
  if (ending.timedOut) {
    why = "the writer hung: " + ending.describe();
    return std::nullopt;
  }
  const int ended = killed ? SIGKILL : cutAt ? SIGXFSZ : 0;
  if (ended == 0 || ending.signal != ended) {
    why = "the writer ended by itself: " + ending.describe();
    return std::nullopt;
  }
  return reported;
}

class KillTest : public ::testing::TestWithParam<Writer> {};

TEST_P(KillTest, EveryReportedCommitOutlivesAKillAndNothingIsHalfWritten) {
  const Writer& writer = GetParam();
  hesha::test::TempDir dir;
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<int> commitsBeforeKill(0, 3);
  std::bernoulli_distribution cutThisTime(0.5);
  std::uniform_int_distribution<rlim_t> bytesOn(1, 3 * kLineSize);
  int kept = 0, orphans = 0, cuts = 0;
  std::set<fs::path> leftBefore;
  for (int kill = 1; kill <= writer.kills; ++kill) {
    ASSERT_LE(threadsOfThisProcess(), 1 + kSanitizerThreads)
        << "a fork copies only the calling thread; no other may hold a lock";
    std::string why;
    const int wait = commitsBeforeKill(rng);
    std::optional<rlim_t> cutAt;
    if (writer.log && cutThisTime(rng)) {
      std::error_code ec;
      const auto size = fs::file_size(writer.log(dir.path()), ec);
      cutAt = (ec ? 0 : size) + bytesOn(rng);
      ++cuts;
    }
    const auto reported = runAndKill(writer, dir.path(), kept + 1, wait, cutAt, why);
    ASSERT_TRUE(reported) << writer.name << ", kill " << kill << ": " << why;
    const std::set<fs::path> left = temporariesIn(dir.path());
    if (writer.startClearsTemporaries || *reported > kept) {
      for (const fs::path& earlier : leftBefore) {
        ASSERT_FALSE(left.contains(earlier))
            << writer.name << ", kill " << kill << ": " << earlier.filename() << " outlived the next start";
      }
    }
    for (const fs::path& temp : left) orphans += leftBefore.contains(temp) ? 0 : 1;
    leftBefore = left;
    // The check reads a copy, so that nothing it opens clears or mends the files for the next child.
    hesha::test::TempDir copy;
    fs::copy(dir.path(), copy.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const Verdict found = writer.check(copy.path());
    ASSERT_TRUE(found.fault.empty()) << writer.name << ", kill " << kill << ": " << found.fault;
    ASSERT_GE(found.commits, *reported) << writer.name << ", kill " << kill << ": a reported commit is lost";
    ASSERT_LE(found.commits, *reported + 1) << writer.name << ", kill " << kill << ": more than the commit in flight";
    kept = found.commits;
  }
  EXPECT_GT(kept, writer.kills / 2) << "the kills left the writer too little time to commit";
  std::cout << writer.name << ": " << writer.kills << " kills (seed " << kSeed << ")";
  if (cuts > 0) std::cout << ", " << cuts << " of them cut at a chosen byte";
  std::cout << ", " << kept << " commits kept, " << orphans << " temporary files left by kills\n";
}

INSTANTIATE_TEST_SUITE_P(Writers, KillTest, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the stand-in server killed mid-burst of code requests ------------------------------

constexpr int kCodeAccounts = 240;
std::string codeAccount(int i) { return "kill" + std::to_string(i) + "@hesha.test"; }

// The server in a child on the data folder, until it is killed: says its
// port and the code request's path, or why it did not start.
[[noreturn]] void serveCodes(const fs::path& dir, Pipe& pipe) {
  try {
    auto config = platform::store::readPlist(hesha::test::resourcesDir() / "LocalCfg.plist");
    citysim::AccountLimits limits;
    limits.codesPerAddress = 1'000'000;
    citysim::CitySim sim(config.value_or(Record::object()), {.dataDir = dir, .accountLimits = limits});
    if (!sim.start(0)) pipe.broken("the server does not start");
    pipe.say("serving " + std::to_string(sim.port()) + " " +
             sim.router().pathOf("Hesha_User_SendValidationCode").value_or("/"));
    idle();
  } catch (const std::exception& e) {
    pipe.broken(e.what());
  }
  idle();
}

// A code request the server acknowledged promised a mail: after a kill in the
// middle of a burst of them and a start on the same data folder, each such
// address has a mail holding its live code. Once with the mailbox file held
// by another (a reader taking its time, a slow disk), so that the kill finds
// every acknowledged mail still unwritten, and once free.
TEST(ServerKill, EveryAcknowledgedCodeMailGoesOutAfterARestart) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "mailbox held" : "mailbox free");
    hesha::test::TempDir dir;
    {
      citysim::Store store(serverFile(dir.path()));
      store.transaction([&] {
        for (int i = 0; i < kCodeAccounts; ++i)
          store.prepare("INSERT INTO accounts (login_name, password_md5, email, created) VALUES (?1, '', ?2, 0)")
              .bind(1, "kill" + std::to_string(i))
              .bind(2, codeAccount(i))
              .run();
      });
    }
    int holder = -1;
    if (held) {
      holder = ::open(mailboxFile(dir.path()).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(holder, 0);
      ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    }
    ASSERT_LE(threadsOfThisProcess(), 1 + kSanitizerThreads)
        << "a fork copies only the calling thread; no other may hold a lock";
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      Pipe pipe(fds[1]);
      serveCodes(dir.path(), pipe);
    }
    ::close(fds[1]);
    hesha::test::Child child(pid, fds[0]);
    const auto said = child.readLine(std::chrono::seconds(120));
    ASSERT_TRUE(said && said->starts_with("serving ")) << said.value_or("nothing");
    std::istringstream serving(said->substr(8));
    int port = 0;
    std::string path;
    serving >> port >> path;

    // Four clients ask a code for an account each; the server is killed as
    // the half of them has been acknowledged, with requests in flight.
    constexpr int kClients = 4, kKillAt = kCodeAccounts / 2;
    std::vector<char> acknowledged(kCodeAccounts, 0);
    std::atomic<int> acks{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&, c] {
        httplib::Client http("127.0.0.1", port);
        http.set_read_timeout(120, 0);
        for (int i = c; i < kCodeAccounts; i += kClients) {
          auto reply = http.Post(path.c_str(), httplib::Params{{"email", codeAccount(i)}});
          if (!reply) return;  // the server is gone
          if (reply->status != 200 ||
              !platform::base::isTrueFlag(Record::parse(reply->body, nullptr, false), "success"))
            continue;
          acknowledged[i] = 1;
          if (++acks == kKillAt) ::kill(pid, SIGKILL);
        }
      });
    for (auto& client : clients) client.join();
    const hesha::test::ChildEnding ending = child.wait(std::chrono::seconds(60));
    ASSERT_EQ(ending.signal, SIGKILL) << ending.describe();
    ASSERT_GE(acks.load(), kKillAt);
    const size_t written = platform::store::readLines(mailboxFile(dir.path())).size();
    if (held) {
      EXPECT_EQ(written, 0u) << "the mailbox was held";
      ::close(holder);
    }

    {
      auto config = platform::store::readPlist(hesha::test::resourcesDir() / "LocalCfg.plist");
      citysim::CitySim sim(config.value_or(Record::object()), {.dataDir = dir.path()});
      const auto mails = sim.mailbox().all();
      int missing = 0;
      for (int i = 0; i < kCodeAccounts; ++i) {
        if (!acknowledged[i]) continue;
        auto guard = sim.store().lock();
        auto live = sim.store().prepare("SELECT code FROM validation_codes WHERE email = ?1");
        live.bind(1, codeAccount(i));
        ASSERT_TRUE(live.step()) << codeAccount(i) << " has no code";
        const std::string code = live.text(0);
        missing += std::ranges::none_of(mails, [&](const citysim::Mail& m) {
          return m.to == codeAccount(i) && m.body.find(code) != std::string::npos;
        });
      }
      EXPECT_EQ(missing, 0) << "of " << acks.load() << " acknowledged code mails";
      // Besides: the requests in flight at the kill, and again the mails of the
      // pass the kill came during (in the file, their rows not yet deleted; a
      // pass carries at most 256): none more than twice.
      std::map<std::pair<std::string, std::string>, int> times;
      for (const auto& m : mails) ++times[{m.to, m.body}];
      for (const auto& [mail, n] : times) EXPECT_LE(n, 2) << mail.first;
      EXPECT_LE(mails.size(), static_cast<size_t>(acks.load() + kClients) + std::min<size_t>(written, 256));
      std::cout << (held ? "held" : "free") << " mailbox: " << acks.load() << " code requests acknowledged, " << written
                << " mails written at the kill, " << mails.size() << " after the restart\n";
    }
    ASSERT_LE(threadsOfThisProcess(), 1 + kSanitizerThreads) << "the restarted server left a thread";
  }
}

}  // namespace
