#pragma once
// A server program in a child process for the benchmarks that load a server
// from outside (so that an older build and this one can meet the same load in
// one run): started with `--port 0` and the caller's arguments, its port read
// from its first line ("listening on 127.0.0.1:PORT"), stopped with SIGTERM
// (SIGKILL if it lingers) when the object goes. Every wait on it is bounded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace hesha::bench {

struct ServerOptions {
  rlim_t fileLimit = 0;      // 0: the limit this process has
  bool quietErrors = false;  // its standard error to /dev/null
};

class ServerProcess {
 public:
  ServerProcess(const std::string& program, const std::vector<std::string>& args, ServerOptions options = {}) {
    int out[2];
    if (::pipe(out) != 0) return;
    std::vector<std::string> words{program, "--port", "0"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (options.fileLimit > 0) {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::min(options.fileLimit, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
      }
      ::dup2(out[1], STDOUT_FILENO);
      if (options.quietErrors) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
      }
      ::close(out[0]);
      ::close(out[1]);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    if (pid_ < 0) {
      ::close(out[0]);
      return;
    }
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until && line.find('\n') == std::string::npos) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (auto colon = line.rfind(':'); line.starts_with("listening on") && colon != std::string::npos)
      port_ = std::atoi(line.c_str() + colon + 1);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  ~ServerProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }

  // A "VmRSS"/"VmHWM" figure of the server in MB; 0 once it has gone.
  double memoryMB(const char* name) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    const std::string prefix = std::string(name) + ":";
    for (std::string line; std::getline(status, line);)
      if (line.starts_with(prefix)) return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace hesha::bench
