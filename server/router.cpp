/*
 * Turns configuration keys into request paths and answers each request by looking up its route.
 * Routes are registered before handling through add, onGeo and onPath. Each route holds an HTTP
 * method, a key for the log and fault plan, and a handler. handle checks the path, the HTTP method
 * and the parameter text, then runs the handler through the fault injector. The dispatch route has
 * no handler; it picks an operation from dispatch_ by the request's method and SERVICE_NAME
 * parameters. ReplyFile owns an open descriptor for as long as any shared pointer holds it.
 */
#include "server/router.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "server/fault_plan.h"
#include "server/method_support.h"

namespace citysim {

using platform::base::Record;

std::shared_ptr<const ReplyFile> ReplyFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // S_ISREG refuses directories and devices. The descriptor is closed here because no ReplyFile
  // exists yet to close it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // The constructor is private, so make_shared cannot reach it. The new object owns fd and closes
  // it in its destructor.
  return std::shared_ptr<const ReplyFile>(new ReplyFile(fd, static_cast<std::uint64_t>(st.st_size)));
}

ReplyFile::~ReplyFile() { ::close(fd_); }

std::string ReplyFile::readAll() const {
  std::string bytes(size_, '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    // pread reads at an explicit offset and leaves the descriptor's position alone, so replies
    // sharing one ReplyFile do not move each other's reads.
    const ssize_t n = ::pread(fd_, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    // End of file or an error ends the loop early; the resize below keeps only what was read. A
    // file listed at 100 bytes that now holds 60 gives 60 bytes.
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

std::string Request::param(std::string_view name, std::string_view fallback) const {
  auto it = params.find(name);
  // A parameter present with an empty value is returned as empty; the fallback is used only when
  // the name is absent.
  return it == params.end() ? std::string(fallback) : it->second;
}

Reply Reply::json(const Record& body, int status) {
  Reply reply;
  reply.status = status;
  // Invalid UTF-8 from a client must not take the server down mid-reply.
  reply.body = body.dump(-1, ' ', false, Record::error_handler_t::replace);
  return reply;
}

Reply Reply::failure(std::string_view message, int status) {
  return json(Record{{"success", false}, {"message", message}}, status);
}

std::string basePath(std::string_view address) {
  std::string_view rest = address;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    auto slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  if (auto end = rest.find_first_of("?#"); end != std::string_view::npos) rest = rest.substr(0, end);
  std::string path(rest);
  // After this the path is never empty, so back() below is safe.
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (path.back() != '/') path.push_back('/');
  return path;
}

Router::Router(const Record& config) : faults_(std::make_shared<FaultInjector>()) {
  if (config.is_object()) {
    for (auto& [key, value] : config.items())
      if (value.is_string()) config_.emplace(key, value.get<std::string>());
  }
  // Registers the dispatch method with an empty handler; if its keys are not configured it is only
  // logged and never routed.
  add("HttpServerUserAddr", "HttpSeverName", "POST", nullptr);
}

std::optional<std::string> Router::resolve(std::string_view baseKey, std::string_view pathKey) const {
  auto base = config_.find(baseKey);
  auto path = config_.find(pathKey);
  if (base == config_.end() || path == config_.end() || platform::base::isMissingText(base->second) ||
      platform::base::isMissingText(path->second))
    return std::nullopt;
  std::string_view relative = path->second;
  if (auto end = relative.find_first_of("?#"); end != std::string_view::npos) relative = relative.substr(0, end);
  // Resolved like a relative address: a path from the root stands alone.
  if (relative.starts_with('/')) return std::string(relative);
  return basePath(base->second) + std::string(relative);
}

std::optional<std::string> Router::pathOf(std::string_view methodKey) const {
  return resolve("HttpServerUserAddr", methodKey);
}

bool Router::add(std::string_view baseKey, std::string_view pathKey, std::string_view httpMethod, Handler handler) {
  auto path = resolve(baseKey, pathKey);
  if (!path) {
    platform::base::logWarning("citysim: {} is not configured; its handler cannot be reached", pathKey);
    return false;
  }
  // A second registration at the same path replaces the first, so the later handler wins.
  auto [it, added] =
      routes_.insert_or_assign(*path, Route{std::string(httpMethod), std::string(pathKey), std::move(handler)});
  (void)it;
  if (!added) platform::base::logWarning("citysim: {} replaces the handler at {}", pathKey, *path);
  return true;
}

bool Router::on(std::string_view methodKey, Handler handler) {
  return add("HttpServerUserAddr", methodKey, "POST", std::move(handler));
}

bool Router::onGet(std::string_view methodKey, Handler handler) {
  return add("HttpServerUserAddr", methodKey, "GET", std::move(handler));
}

bool Router::onMapSearch(Handler handler) {
  return add("HttpServerMapAddr", "HttpSeverMapName", "GET", std::move(handler));
}

bool Router::onGeo(std::string_view path, Handler handler) {
  auto base = config_.find("HttpServerGeoAddr");
  if (base == config_.end() || platform::base::isMissingText(base->second)) {
    platform::base::logWarning("citysim: HttpServerGeoAddr is not configured; {} cannot be reached", path);
    return false;
  }
  routes_.insert_or_assign(basePath(base->second) + std::string(path),
                           Route{"GET", std::string(path), std::move(handler), false});
  return true;
}

void Router::onPath(std::string path, Handler handler) {
  std::string key = path;
  // The copy is taken before path is moved into the map key.
  routes_.insert_or_assign(std::move(path), Route{"GET", std::move(key), std::move(handler)});
}

void Router::onDispatch(std::string_view method, std::string_view serviceName, Handler handler) {
  dispatch_.insert_or_assign({std::string(method), std::string(serviceName)}, std::move(handler));
}

std::vector<Endpoint> Router::endpoints() const {
  std::vector<Endpoint> all;
  for (const auto& [path, route] : routes_) all.push_back({route.httpMethod, path, route.key});
  return all;
}

std::vector<std::pair<std::string, std::string>> Router::dispatchOperations() const {
  std::vector<std::pair<std::string, std::string>> all;
  for (const auto& [operation, handler] : dispatch_) all.push_back(operation);
  return all;
}

Reply Router::dispatch(const Request& request) const {
  // An absent parameter reads as empty, so it matches only an operation registered with an empty
  // name.
  auto it = dispatch_.find(std::pair{request.param("method"), request.param("SERVICE_NAME")});
  if (it == dispatch_.end()) return Reply::failure("没有该操作", 404);
  return it->second(request);
}

Reply Router::handle(const Request& request) const {
  auto route = routes_.find(request.path);
  if (route == routes_.end()) return Reply::failure("没有该接口", 404);
  // The order is fixed: unknown path (404), then wrong method (405), then the text check, then the
  // handler.
  if (route->second.httpMethod != request.httpMethod) return Reply::failure("不支持该请求方式", 405);
  if (route->second.checksText)
    for (const auto& [name, value] : request.params)
      if (!isText(name) || !isText(value)) return notText(name);
  // The real reply is built by the lambda, which the fault injector receives with the route's key
  // and the parameters.
  return faults_->answer(
      route->second.key,
      [&] {
        try {
          // An empty handler marks the dispatch route.
          return route->second.handler ? route->second.handler(request) : dispatch(request);
        } catch (const std::exception& e) {
          // Parameters may hold passwords: only the method's key and the error go to the log.
          platform::base::logError("citysim: {} failed: {}", route->second.key, e.what());
          return Reply::failure("服务器出错，请稍后再试", 500);
        }
      },
      request.params);
}

}  // namespace citysim
