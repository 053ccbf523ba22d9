/*
 * Turns normal JSON replies into failing ones and keeps the record a test reads back.
 * FaultInjector::answer counts each call under the mutex, asks the plan's choose for a kind, runs
 * the handler unlocked, then passes a JSON reply to spoil, which rewrites it by kind. kNames is
 * the single table tying each kind to its name, and it fixes the order allFaults returns. setPlan
 * resets every record, answerWell exemptions included, so calls are numbered afresh from the
 * moment a plan is set.
 */
#include "server/fault_plan.h"

#include <array>
#include <nlohmann/json.hpp>

#include "server/method_support.h"

namespace citysim {

using platform::base::Record;

namespace {

struct Named {
  Fault fault;
  std::string_view name;
};

constexpr std::array kNames{
    Named{Fault::Dropped, "dropped"},
    Named{Fault::ServerError, "server-error"},
    Named{Fault::Slow, "slow"},
    Named{Fault::Malformed, "malformed"},
    Named{Fault::Huge, "huge"},
    Named{Fault::WrongTypes, "wrong-types"},
    Named{Fault::ListsAsText, "lists-as-text"},
    Named{Fault::Nulls, "nulls"},
    Named{Fault::Empty, "empty"},
    Named{Fault::LoginLapsed, "login-lapsed"},
};

// More than any reply of a real server; a client must not take it in whole.
constexpr std::size_t kHugeBytes = 10 * 1024 * 1024 + 1;

// An empty content type counts as JSON, so a reply that never set one can still be spoiled.
bool isJsonReply(const Reply& reply) {
  return reply.contentType.empty() || reply.contentType.starts_with("application/json");
}

// `success` keeps its value wherever it stands, so that the screen reads on into the spoiled payload.
Record retyped(const Record& value, Fault kind, std::string_view key = {}) {
  // The key is checked before the value's type, so `success` survives even as a nested object's
  // member.
  if (key == "success") return value;
  if (value.is_object()) {
    Record out = Record::object();
    for (const auto& [k, v] : value.items()) out[k] = retyped(v, kind, k);
    // Under Nulls a nested object becomes null, while the top-level object (empty key) stays an
    // object, so the reply still parses as one.
    return kind == Fault::Nulls && !key.empty() ? Record() : out;
  }
  switch (kind) {
    case Fault::Nulls:
      return Record();
    case Fault::ListsAsText:
      if (value.is_array()) return "1,2,3";
      return value;
    default:  // WrongTypes
      if (value.is_array()) {
        Record out = Record::array();
        // Elements are passed the key "[]" so that an object inside a list counts as nested.
        for (const auto& v : value) out.push_back(retyped(v, kind, "[]"));
        return out;
      }
      if (value.is_string()) return 404;
      if (value.is_number()) return "四〇四";
      return value;
  }
}

}  // namespace

const std::vector<Fault>& allFaults() {
  // Built once, on first use, by walking kNames, so the order matches the table.
  static const std::vector<Fault> all = [] {
    std::vector<Fault> out;
    for (const auto& n : kNames) out.push_back(n.fault);
    return out;
  }();
  return all;
}

std::string_view faultName(Fault fault) {
  for (const auto& n : kNames)
    if (n.fault == fault) return n.name;
  // Reached only for a value that kNames does not list.
  return "?";
}

std::optional<Fault> faultNamed(std::string_view name) {
  for (const auto& n : kNames)
    if (n.name == name) return n.fault;
  return std::nullopt;
}

Reply spoil(Fault kind, Reply normal, double slowSeconds) {
  // The server did its work: a spoiled body still comes with the cookies it set (a login's session).
  auto withCookies = [&normal](Reply reply) {
    reply.setCookies = normal.setCookies;
    return reply;
  };
  auto parsed = [&normal] {
    // Parsing does not throw: a body that is not JSON becomes an empty object, and the spoiled
    // reply still carries JSON.
    auto body = nlohmann::json::parse(normal.body, nullptr, /*allow_exceptions=*/false);
    return body.is_discarded() ? Record::object() : body;
  };
  switch (kind) {
    case Fault::Dropped:
      normal.cutShort = true;
      return normal;
    case Fault::ServerError: {
      Reply reply;
      reply.status = 500;
      reply.contentType = "text/html; charset=utf-8";
      reply.body = "<html><body><h1>500 Internal Server Error</h1></body></html>";
      return reply;
    }
    case Fault::Slow:
      normal.delaySeconds = slowSeconds;
      return normal;
    case Fault::Malformed:
      // Keeps half the bytes but at least one: a 10-byte body keeps 5, and a 1-byte body keeps its
      // 1.
      normal.body.resize(std::max<std::size_t>(1, normal.body.size() / 2));
      return normal;
    case Fault::Huge: {
      Record body = parsed();
      // Wrapped so that the padding can be spliced in as a member of an object.
      if (!body.is_object()) body = Record{{"result", std::move(body)}};
      // The padding goes in as text: run through the JSON writer, ten megabytes cost seconds under the sanitizers.
      Reply reply = Reply::json(body, normal.status);
      // A body of "{}" (two bytes) takes no leading comma; {"a":1} gets one, giving
      // {"a":1,"padding":"xxx…"}.
      const std::string padding = std::string(reply.body.size() > 2 ? ",\"padding\":\"" : "\"padding\":\"") +
                                  std::string(kHugeBytes, 'x') + "\"";
      // Inserted just before the object's closing brace, the last byte of the body.
      reply.body.insert(reply.body.size() - 1, padding);
      return withCookies(std::move(reply));
    }
    case Fault::WrongTypes:
    case Fault::ListsAsText:
    case Fault::Nulls:
      return withCookies(Reply::json(retyped(parsed(), kind), normal.status));
    case Fault::Empty:
      return withCookies(Reply::json(Record::object(), normal.status));
    case Fault::LoginLapsed:
      // Built without withCookies: unlike the other rewritten replies, this one drops any session
      // cookie the handler set.
      return Reply::json({{"success", false},
                          {"timeout", true},
                          {"message", kNotLoggedIn},
                          {"json", {{"success", false}, {"timeout", true}}},
                          {"jsonVo", {{"success", false}}}});
  }
  return normal;
}

void FaultInjector::setPlan(std::optional<FaultPlan> plan) {
  std::lock_guard lock(mutex_);
  plan_ = std::move(plan);
  calls_.clear();
  order_.clear();
  subjects_.clear();
  answeredWell_.clear();
  faulted_.clear();
}

Reply FaultInjector::answer(std::string_view key, const std::function<Reply()>& handle, const Params& params) {
  std::optional<Fault> kind;
  double slowSeconds = 0;
  int call = 0;
  size_t order = 0;
  std::string subject;
  {
    // Only the plan's own state is held: the method itself runs unlocked, so
    // that calls are answered side by side.
    std::lock_guard lock(mutex_);
    if (plan_) {
      // Calls are numbered from 1 per key, matching what choose expects.
      call = ++calls_[std::string(key)];
      // The index is taken before the push, so the first call since setPlan has order 0.
      order = order_.size();
      order_.emplace_back(key);
      if (plan_->subject) subject = plan_->subject(key, params);
      subjects_.push_back(subject);
      // A method answered well is still counted and its subject kept; only the plan's choice is
      // skipped.
      if (plan_->choose && !answeredWell_.contains(key)) kind = plan_->choose(key, call);
      slowSeconds = plan_->slowSeconds;
    }
  }
  // The method runs as it would have: the server did its work, only the answer goes wrong.
  Reply normal = handle();
  // A reply that is not JSON passes unspoiled and leaves no FaultedCall, even when a kind was
  // chosen.
  if (!kind || !isJsonReply(normal)) return normal;
  {
    std::lock_guard lock(mutex_);
    // order_.size() is read after the handler ran, so `answered` includes calls that came in while
    // this one was being handled.
    faulted_.push_back({std::string(key), call, *kind, order, order_.size(), std::move(subject)});
  }
  return spoil(*kind, std::move(normal), slowSeconds);
}

void FaultInjector::answerWell(std::string_view key) {
  std::lock_guard lock(mutex_);
  answeredWell_.emplace(key);
}

std::vector<std::string> FaultInjector::callOrder() const {
  std::lock_guard lock(mutex_);
  return order_;
}

std::vector<std::string> FaultInjector::callSubjects() const {
  std::lock_guard lock(mutex_);
  return subjects_;
}

size_t FaultInjector::callTotal() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

std::map<std::string, int, std::less<>> FaultInjector::callCounts() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<FaultedCall> FaultInjector::faulted() const {
  std::lock_guard lock(mutex_);
  return faulted_;
}

}  // namespace citysim
