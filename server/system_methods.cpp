#include <nlohmann/json.hpp>

#include "server/methods.h"

namespace citysim {

using platform::base::Record;

void addSystemMethods(Router& router, Store& store) {
  // Only the DES key is handed out here, although other settings live in the
  // same table: the map-cloud key has a method of its own.
  router.on("Hesha_SystemParam_DESkKey", [&store](const Request& request) {
    if (request.param("paramName") != param::kDesKey) return Reply::failure("未知的参数");
    auto key = store.systemParam(param::kDesKey);
    if (!key) return Reply::failure("该参数尚未设置");
    return Reply::json({{"success", true}, {"result", {{"currentValue", *key}}}});
  });

  router.on("Ostrel_LBS_Query", [&store](const Request& request) {
    if (request.param("gisType") != "2") return Reply::failure("未知的地图类型");
    Record tables = Record::array();
    for (auto [type, name] : {std::pair{"E", param::kParkingTable}, std::pair{"C", param::kBicycleTable},
                              std::pair{"F", param::kServiceTable}}) {
      if (auto id = store.systemParam(name)) tables.push_back({{"tabType", type}, {"lbsId", *id}});
    }
    return Reply::json({{"success", true},
                        {"ak", store.systemParam(param::kMapCloudKey).value_or("")},
                        {"tableList", std::move(tables)}});
  });
}

}  // namespace citysim
