// The courier site that the parcel page opens: an index "快递查询", a
// redirect hop to the company choice "选择快递公司", "查询结果" pages that
// follow sample parcels through 禾沙, a "返回首页" hop to the site's home page
// /index_all.html, the couriers' outlets in 禾沙, plain links, and links to
// another scheme and another host.
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/text/markup.h"
#include "server/method_support.h"
#include "server/methods.h"

namespace citysim {

namespace {

struct Parcel {
  const char* number;
  const char* company;
  std::array<const char*, 4> steps;  // oldest first; "" ends early
};
constexpr Parcel kParcels[] = {
    {"HS1000000001",
     "禾风快递",
     {"【沙洲市】快件已从沙洲转运中心发出", "【禾沙市】快件已到达禾沙转运中心", "【禾沙市】禾中区中山路网点派件中",
      "【禾沙市】已签收，签收人：本人"}},
    {"HS1000000002", "禾风快递", {"【青禾市】快件已揽收", "【禾沙市】快件已到达禾沙转运中心", "", ""}},
    {"QH2000000003",
     "青川速运",
     {"【禾沙市】快件已揽收", "【禾沙市】快件已从禾沙转运中心发出", "【青禾市】快件已到达青禾营业部", ""}},
};
constexpr const char* kCompanies[] = {"禾风快递", "青川速运", "沙洲邮政"};

struct Outlet {
  const char* company;
  const char* name;
  const char* address;
  const char* hours;
};
constexpr Outlet kOutlets[] = {
    {"禾风快递", "禾中区中山路网点", "禾中区中山路118号", "08:30-19:00"},
    {"青川速运", "禾沙营业部", "禾中区解放路46号", "09:00-18:30"},
    {"沙洲邮政", "禾沙邮政支局", "禾东区人民路3号", "08:00-17:30"},
};

Reply html(const std::string& title, const std::string& content) {
  Reply reply;
  reply.status = 200;
  reply.contentType = "text/html;charset=UTF-8";
  reply.body = fmt::format(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{0}</title></head><body><h1>{0}</h1>{1}</body></html>",
      platform::text::markupEscaped(title), content);
  return reply;
}

Reply redirect(const std::string& location) {
  Reply reply;
  reply.status = 302;
  reply.headers.emplace_back("Location", location);
  reply.contentType = "text/html;charset=UTF-8";
  return reply;
}

Reply index(const std::string& folder) {
  return html("快递查询", fmt::format("<form action=\"{0}result.html\" method=\"get\"><input name=\"no\">"
                                      "<button type=\"submit\">查询</button></form><ul>"
                                      "<li><a href=\"{0}choose\">选择快递公司</a></li>"
                                      "<li><a href=\"{0}help.html\">寄件须知</a></li>"
                                      "<li><a href=\"{0}outlets.html\">网点查询</a></li>"
                                      "<li><a href=\"tel:0570-87000000\">客服电话</a></li>"
                                      "<li><a href=\"https://www.hesha-post.cn/\">邮政官网</a></li></ul>",
                                      folder));
}

Reply result(const std::string& folder, const Request& request) {
  const std::string number(trimmed(request.param("no")));
  std::string content = fmt::format("<p>单号：{}</p>", platform::text::markupEscaped(number));
  const Parcel* parcel = nullptr;
  for (const auto& p : kParcels)
    if (number == p.number) parcel = &p;
  if (!parcel) {
    content += "<p>未查到该单号的物流信息</p>";
  } else {
    content += fmt::format("<p>{}</p><ol>", parcel->company);
    for (const char* step : parcel->steps)
      if (*step) content += fmt::format("<li>{}</li>", step);
    content += "</ol>";
  }
  content +=
      fmt::format("<p><a href=\"{0}select.html\">换一家快递公司</a> <a href=\"{0}home\">返回首页</a></p>", folder);
  return html("查询结果", content);
}

}  // namespace

void addCourierSite(Router& router, const std::string& address) {
  // The address names a page; its folder holds the site.
  std::string folder = basePath(address);
  if (!address.empty() && address.back() != '/') folder.erase(folder.find_last_of('/', folder.size() - 2) + 1);
  if (folder.size() <= 1) return;
  router.onPath(folder + "index.html", [folder](const Request&) { return index(folder); });
  router.onPath("/index_all.html", [folder](const Request&) { return index(folder); });
  // The company choice is reached through a redirect, as the real site does.
  router.onPath(folder + "choose", [folder](const Request&) { return redirect(folder + "select.html"); });
  router.onPath(folder + "select.html", [folder](const Request&) {
    std::string content = "<ul>";
    for (const char* company : kCompanies)
      for (const auto& p : kParcels)
        if (p.company == std::string_view(company)) {
          content += fmt::format("<li><a href=\"{}result.html?company={}&amp;no={}\">{}：{}</a></li>", folder,
                                 queryEscaped(company), p.number, company, p.number);
          break;
        }
    content += fmt::format("</ul><p><a href=\"{}home\">返回首页</a></p>", folder);
    return html("选择快递公司", content);
  });
  router.onPath(folder + "result.html", [folder](const Request& request) { return result(folder, request); });
  // Back home: to the site's home page on the host the request came to.
  router.onPath(folder + "home", [](const Request& request) {
    // Only a host name and port go into the address; anything else is not a host.
    bool plain = !request.host.empty() && std::all_of(request.host.begin(), request.host.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '.' || c == ':' || c == '-';
    });
    return redirect("//" + (plain ? request.host : std::string("127.0.0.1")) + "/index_all.html#/index_all.html");
  });
  router.onPath(folder + "help.html", [folder](const Request&) {
    return html("寄件须知", fmt::format("<p>禁寄物品请咨询网点。</p><p><a href=\"{}index.html\">返回</a></p>", folder));
  });
  router.onPath(folder + "outlets.html", [folder](const Request&) {
    std::string content = "<ul>";
    for (const auto& outlet : kOutlets)
      content += fmt::format("<li>{}・{}<br>{}　营业时间 {}</li>", outlet.company, outlet.name, outlet.address,
                             outlet.hours);
    content += fmt::format("</ul><p><a href=\"{}index.html\">返回</a></p>", folder);
    return html("网点查询", content);
  });
}

}  // namespace citysim
