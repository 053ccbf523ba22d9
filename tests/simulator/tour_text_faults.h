#pragma once
// What the headless tour's text report may say in either language: only the
// faults of layouts the app keeps as they are, which README.md's tour
// section names. Every other line about a text cut short, run into another
// or covered by a note is a screen a user cannot read.
#include <sstream>
#include <string>
#include <vector>

namespace hesha::test {

struct KnownTextFault {
  // The pictures it shows in, and what its line says (every piece).
  std::vector<std::string> shots;
  std::vector<std::string> says;
};

inline const std::vector<KnownTextFault>& knownTextFaults() {
  static const std::vector<KnownTextFault> known = {
      // The weather card's message: the first home tile and its two lines
      // (the warning, then the message) cannot hold the server's sentences.
      {{"202-home", "220-home-strip", "221-home-strip-delete", "645-road-picker"}, {": cut \"", ", 2 shown in its frame"}},
      // The real-time line's first note: the line's header, its stops and its
      // buttons fill the page; the note lies over the header for a second.
      {{"403-bus-line", "514-plan-line"}, {": covered \"", "\" by \"Will refresh every "}},
      {{"403-bus-line", "514-plan-line"}, {": covered \"", "\" by \"每"}},
  };
  return known;
}

// The run's lines about texts that no known fault explains.
inline std::vector<std::string> unexplainedTextFaults(const std::string& output) {
  std::vector<std::string> found;
  std::istringstream log(output);
  for (std::string line; std::getline(log, line);) {
    if (line.find(": cut \"") == std::string::npos && line.find(": overlap \"") == std::string::npos &&
        line.find(": covered \"") == std::string::npos)
      continue;
    bool known = false;
    for (const auto& fault : knownTextFaults()) {
      bool inShot = false, saysAll = true;
      for (const auto& shot : fault.shots) inShot = inShot || line.starts_with("hesha-sim: " + shot + ": ");
      for (const auto& piece : fault.says) saysAll = saysAll && line.find(piece) != std::string::npos;
      known = known || (inShot && saysAll);
    }
    if (!known) found.push_back(line);
  }
  return found;
}

}  // namespace hesha::test
