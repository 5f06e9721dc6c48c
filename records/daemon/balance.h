#pragma once
// The balance of the exchange account behind one connection (GET /v1/account/balance). When the
// daemon could not get it from the exchange, `error` and `refusal` say why.
#include <optional>
#include <string>
#include <string_view>

#include "records/daemon/common.h"
#include "records/errors/error_body.h"
#include "records/json/codec_decl.h"
#include "records/json/json.h"

namespace zorvan::records {

struct AccountBalance {
    bool configured = false;
    std::optional<std::string> mode;  // mode to wallet must stand in the array form (null allowed)
    std::optional<double> equity;
    std::optional<double> available;
    std::optional<double> wallet;
    std::optional<std::string> error;
    std::optional<ErrorBody> refusal;  // left out of the reply form when absent

    static constexpr std::string_view json_name = "AccountBalance";
    static constexpr auto json_fields() {
        using namespace json;
        using B = AccountBalance;
        return fields(field("configured", &B::configured), field("mode", &B::mode),
                      field("equity", &B::equity), field("available", &B::available),
                      field("wallet", &B::wallet), field("error", &B::error).or_default(),
                      field("refusal", &B::refusal).or_default().skip_if_none());
    }
    bool operator==(const AccountBalance&) const = default;
};

// 0 `configured` to 6 `refusal`; 7 for any other key.
std::size_t account_balance_field_id(std::string_view key);

Result<AccountBalance, json::ReadError> account_balance_from_reader(std::string_view body);
std::string write_account_balance(const AccountBalance& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::AccountBalance)
