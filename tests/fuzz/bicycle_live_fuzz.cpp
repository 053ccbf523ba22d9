// The live bicycle counts: the first byte picks whether the rest is the whole
// reply (JSON) or the plain text inside its DES cryptograph, which is then
// encrypted as the server does; each station read is then read as screens do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "src/Utility/Customm/BicycleRealData.h"
#include "src/Utility/Customm/DesEncrypt.h"

namespace {

constexpr std::string_view kKey = "Hs7q2Wx9kLm4";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::base::Record;
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  Record reply;
  if (data[0] & 1) {
    parseJsonLenient(rest);
    reply = Record{{"success", true}, {"cryptograph", DesEncrypt::encryptWithText(rest, kKey)}};
  } else {
    reply = Record::parse(rest, nullptr, /*allow_exceptions=*/false);
    if (reply.is_discarded()) return 0;
  }
  auto stations = decodeBicycleList(reply, kKey);
  if (!stations) return 0;
  if (!stations->is_array()) std::abort();
  bicyclePosCodes(*stations);
  for (const Record& station : *stations) {
    if (!station.is_object()) std::abort();
    for (const auto& [key, value] : station.items()) {
      bicycleFigure(station, key);
      bicycleFlag(station, key);
    }
  }
  return 0;
}
