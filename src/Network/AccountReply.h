#pragma once
// What every Account operation does with its request's end, on its own so
// that it can be driven without a server: callback(the parsed reply, ok) on
// success, callback(an empty record, the error) on failure. A missing
// callback is allowed.
#include "platform/net/response.h"
#include "src/Network/Account.h"

void deliverAccountReply(const platform::net::Response& response, const AccountCallback& callback);
