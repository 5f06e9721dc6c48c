/*
 * Reads and writes the account balance reply through the one codec built from AccountBalance's
 * field table.
 */
#include "records/daemon/balance.h"

#include "records/json/codec_define.h"

ZORVAN_CODEC_DEFINE(zorvan::records::AccountBalance)

namespace zorvan::records {

std::size_t account_balance_field_id(std::string_view key) {
    return daemon_detail::field_id<AccountBalance>(key);
}

Result<AccountBalance, json::ReadError> account_balance_from_reader(std::string_view body) {
    return json::read_text<AccountBalance>(body);
}

// Absent amounts are written as null, while an absent `refusal` loses its key altogether.
std::string write_account_balance(const AccountBalance& v) { return json::write_compact(v); }

}  // namespace zorvan::records
