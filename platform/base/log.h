#pragma once
// Logging to standard error. Never log passwords, keys, cookies or tokens.
#include <fmt/core.h>
#include <string_view>

namespace platform::base {

enum class LogLevel { Debug, Info, Warning, Error };

void logMessage(LogLevel level, std::string_view text);
void setLogLevel(LogLevel minimum);
// Tests capture what is logged (to check that no secret is written).
void setLogSink(void (*sink)(LogLevel, std::string_view));

template <typename... Args>
void logInfo(fmt::format_string<Args...> f, Args&&... args) {
  logMessage(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void logWarning(fmt::format_string<Args...> f, Args&&... args) {
  logMessage(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void logError(fmt::format_string<Args...> f, Args&&... args) {
  logMessage(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void logDebug(fmt::format_string<Args...> f, Args&&... args) {
  logMessage(LogLevel::Debug, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace platform::base
