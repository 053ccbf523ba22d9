/*
 * Adapts a record array to the vector splitter: it copies the items out, splits them, and wraps
 * each chunk back into a record array.
 */
#include "src/Utility/Customm/ArrayOperate.h"

#include <nlohmann/json.hpp>

using platform::base::Record;

Record ArrayOperate::spliteArray(const Record& items, std::size_t n) {
  Record chunks = Record::array();
  if (!items.is_array()) return chunks;
  std::vector<Record> list(items.begin(), items.end());
  for (auto& chunk : spliteArray(list, n)) chunks.push_back(Record(std::move(chunk)));
  return chunks;
}
