#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace hesha::test {

using Clock = std::chrono::steady_clock;

namespace {

// How often a system without process descriptors asks whether the child has ended.
constexpr int kSlice = 10;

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
  // A group of its own: whatever it starts goes with it when it is killed.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (auto& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, pointers[0], &actions, &attributes, pointers.data(), environ) == 0) pid_ = pid;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (pid_ > 0) {
    fd_ = out[0];
    ownGroup_ = true;
    watch();
  } else {
    ::close(out[0]);
  }
}

Child::Child(pid_t pid, int outputFd) : pid_(pid), fd_(outputFd) {
  // A process forked by the test leads a group only when it made one itself.
  ownGroup_ = pid_ > 0 && ::getpgid(pid_) == pid_;
  watch();
}

Child::~Child() {
  if (pid_ > 0) finish();
  if (fd_ >= 0) ::close(fd_);
}

void Child::watch() {
  // -1 where the system has none: then whether it has ended is asked in slices.
  if (pid_ > 0) pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

bool Child::ended() {
  if (ended_ || pid_ <= 0) return true;
  // Asked without reaping it: until it is reaped its pid, and its group's, stay its own.
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    ended_ = errno != EINTR;  // not a child of ours (any more): nothing to wait for
  else
    ended_ = info.si_pid == pid_;
  return ended_;
}

bool Child::awaitEnd(Clock::time_point deadline) {
  while (!ended() && Clock::now() < deadline) {
    if (pidFd_ >= 0) {
      pollfd p{pidFd_, POLLIN, 0};
      ::poll(&p, 1, millisecondsUntil(deadline));
    } else {
      ::poll(nullptr, 0, std::min(kSlice, millisecondsUntil(deadline)));
    }
  }
  return ended();
}

int Child::finish() {
  if (ownGroup_)
    ::kill(-pid_, SIGKILL);  // the child, if still there, and all it started
  else if (!ended_)
    ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (pidFd_ >= 0) ::close(pidFd_);
  pidFd_ = -1;
  pid_ = -1;
  return status;
}

bool Child::fill(Clock::time_point deadline) {
  for (;;) {
    if (fd_ < 0 || Clock::now() >= deadline) return false;
    // Once the child has ended only what it left in the pipe is read: a process it started may
    // hold the pipe open for ever.
    const bool gone = ended();
    pollfd p[2] = {{fd_, POLLIN, 0}, {pidFd_, POLLIN, 0}};
    const nfds_t count = !gone && pidFd_ >= 0 ? 2 : 1;
    int limit = gone ? 0 : millisecondsUntil(deadline);
    if (!gone && pidFd_ < 0) limit = std::min(limit, kSlice);
    int ready = ::poll(p, count, limit);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (p[0].revents != 0) {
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
    if (gone) return false;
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
  ending.timedOut = !awaitEnd(deadline);
  const int status = finish();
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
