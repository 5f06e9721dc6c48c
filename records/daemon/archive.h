/*
 * Describes the archive reply as two nested records: a response holding a list of stopped coins,
 * each with the full configuration it ran with. The json_fields() table of each record drives both
 * directions, so a body is read and written by the same keys, and the order of the table sets the
 * order of the written keys as well as the field numbers.
 */
#pragma once
// The archive of stopped coins of one exchange connection: GET /v1/coins/archive, and the entries
// that remain after DELETE /v1/coins/archive/{id}.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/coin_config.h"
#include "records/daemon/common.h"
#include "records/json/codec_decl.h"
#include "records/json/json.h"

namespace zorvan::records {

struct ArchivedCoinView {
    std::int64_t id = 0;
    std::int64_t connection = 0;
    std::string symbol;
    CoinConfig config;
    std::int64_t started_at_ms = 0;
    std::int64_t stopped_at_ms = 0;
    std::string stop_kind;  // the daemon's word ("kept", "manual", ...), passed on unread
    double realized_pnl = 0;

    static constexpr std::string_view json_name = "ArchivedCoinView";
    static constexpr auto json_fields() {
        using namespace json;
        using A = ArchivedCoinView;
        // Only `connection` has a default: an entry without that key reads as connection 0, while
        // one lacking any other key here is refused.
        return fields(field("id", &A::id), field("connection", &A::connection).or_default(),
                      field("symbol", &A::symbol), field("config", &A::config),
                      field("started_at_ms", &A::started_at_ms),
                      field("stopped_at_ms", &A::stopped_at_ms), field("stop_kind", &A::stop_kind),
                      field("realized_pnl", &A::realized_pnl));
    }
    bool operator==(const ArchivedCoinView&) const = default;
};

struct ArchiveResponse {
    std::vector<ArchivedCoinView> coins;

    static constexpr std::string_view json_name = "ArchiveResponse";
    static constexpr auto json_fields() {
        using namespace json;
        // With no default, a reply must carry "coins" even when the archive is empty.
        return fields(field("coins", &ArchiveResponse::coins));
    }
    // Compares the coins in order, so the same entries in another order are unequal.
    bool operator==(const ArchiveResponse&) const = default;
};

// 0 `id` to 7 `realized_pnl`; 8 for any other key.
std::size_t archived_coin_field_id(std::string_view key);
void serialize_archived_coin_view(json::Writer& w, const ArchivedCoinView& v);

Result<ArchiveResponse, json::ReadError> archive_response_from_reader(std::string_view body);
std::string write_archive_response(const ArchiveResponse& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::ArchivedCoinView)
ZORVAN_CODEC_DECLARE(zorvan::records::ArchiveResponse)
