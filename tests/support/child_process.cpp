#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace hesha::test {

using Clock = std::chrono::steady_clock;

namespace {

int millisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

std::string ChildEnding::describe() const {
  if (!started) return "the program never started";
  std::string how = timedOut          ? "it was still running at its time bound and was killed"
                    : signal != 0     ? "a signal ended it (" + std::string(strsignal(signal)) + ")"
                                      : "it exited with " + std::to_string(exitCode);
  return how + "; it wrote:\n" + output;
}

Child::Child(const std::vector<std::string>& argv, Errors errors) {
  int out[2];
  if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (errors == Errors::Captured)
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (auto& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (pid_ > 0)
    fd_ = out[0];
  else
    ::close(out[0]);
}

Child::Child(pid_t pid, int outputFd) : pid_(pid), fd_(outputFd) {}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) ::close(fd_);
}

bool Child::fill(Clock::time_point deadline) {
  if (fd_ < 0) return false;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[4096];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
}

std::optional<std::string> Child::readLine(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (!fill(deadline)) return std::nullopt;
  }
}

ChildEnding Child::reap(Clock::time_point deadline) {
  ChildEnding ending;
  ending.started = pid_ > 0;
  if (!ending.started) return ending;
  while (fill(deadline)) {
  }
  // Its output ended (or the bound came): give it until the bound to exit.
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline) ::poll(nullptr, 0, 10);
  if (done == 0) {
    ending.timedOut = true;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  if (!ending.timedOut && WIFEXITED(status)) ending.exitCode = WEXITSTATUS(status);
  if (!ending.timedOut && WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  ending.output = output_;
  return ending;
}

ChildEnding Child::wait(std::chrono::milliseconds limit) { return reap(Clock::now() + limit); }

ChildEnding Child::stop(int signal, std::chrono::milliseconds limit) {
  if (pid_ > 0) ::kill(pid_, signal);
  return reap(Clock::now() + limit);
}

ChildEnding runChild(const std::vector<std::string>& argv, std::chrono::milliseconds limit, Errors errors) {
  Child child(argv, errors);
  return child.wait(limit);
}

}  // namespace hesha::test
