/*
 * Backs Response::json() with one empty object, allocated once and never freed, for when nothing
 * was parsed.
 */
#include "platform/net/response.h"

#include <nlohmann/json.hpp>

namespace platform::net {

const base::Record& Response::json() const {
  static const base::Record* const kEmpty = new base::Record(base::Record::object());
  return parsed ? *parsed : *kEmpty;
}

}  // namespace platform::net
