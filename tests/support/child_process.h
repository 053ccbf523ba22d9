#pragma once
// Programs a test starts in processes of their own. Every wait on one is
// bounded: a child that never starts, never speaks or never ends fails the
// test with a sentence saying which, instead of hanging it. A child runs in a
// process group of its own, and what it starts goes with it: reading stops
// when the child ends even if a process it started still holds its output,
// and a child killed at its bound, or left running, is killed with its group.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace hesha::test {

// How a child ended and what it wrote.
struct ChildEnding {
  bool started = false;
  bool timedOut = false;  // still running at its bound, then killed
  int exitCode = -1;      // when it exited by itself
  int signal = 0;         // when a signal ended it
  std::string output;
  bool succeeded() const { return started && !timedOut && exitCode == 0; }
  // How it ended and its output, for a failure message.
  std::string describe() const;
};

enum class Errors { Captured, Discarded };

// A running child: argv[0] is the program's path (no shell). Its standard
// output (and error, when captured) comes through a pipe.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, Errors errors = Errors::Captured);
  // A process already forked, with the read end of its output pipe; its group
  // is killed with it when it leads one.
  Child(pid_t pid, int outputFd);
  ~Child();  // kills a child still running, and its group
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line it writes (without its newline); nothing at the end of its
  // output, once it has ended and its output holds no more, or when no line
  // comes within `limit`.
  std::optional<std::string> readLine(std::chrono::milliseconds limit);
  // Reads all it writes until it ends, for at most `limit`; past it the child
  // is killed and the ending says so.
  ChildEnding wait(std::chrono::milliseconds limit);
  // Sends `signal`, then waits as wait() does.
  ChildEnding stop(int signal, std::chrono::milliseconds limit);

 private:
  void watch();
  bool ended();  // whether it has ended, asked without reaping it
  bool awaitEnd(std::chrono::steady_clock::time_point deadline);
  int finish();  // kills what is left of it (its group when it leads one), reaps it: its wait status
  bool fill(std::chrono::steady_clock::time_point deadline);  // false at end of output or deadline
  ChildEnding reap(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int fd_ = -1;
  int pidFd_ = -1;         // readable once it ends; -1 where the system has none
  bool ownGroup_ = false;  // it leads a process group of its own
  bool ended_ = false;
  std::string pending_;  // read but not yet handed out by readLine
  std::string output_;   // everything read
};

// Runs a program to its end, for at most `limit`.
ChildEnding runChild(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                     Errors errors = Errors::Captured);

}  // namespace hesha::test
