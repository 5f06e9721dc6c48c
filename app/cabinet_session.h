#pragma once
// The account session as far as the application core needs it: built once at start, held by
// AppState, and the language tag the account-service client sends. The account-service
// clients and the token cache join it when the account client is built.

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace zorvan::app {

class Store;

// The account-service API client; for now only its language tag.
class CabinetClient {
public:
    // Trims white space from both ends and keeps the rest as the "Accept-Language" tag; an
    // empty rest or no tag clears it.
    void set_locale(std::optional<std::string_view> tag);
    std::optional<std::string> locale() const;

private:
    mutable std::shared_mutex mutex_;
    std::optional<std::string> locale_;
};

struct CabinetSession {
    std::shared_ptr<Store> store;
    CabinetClient api;
};

// The session's result: the session, or why its clients could not be built.
struct CabinetBuild {
    std::shared_ptr<CabinetSession> session;
    std::optional<std::string> error;
};

CabinetBuild build_cabinet_clients(std::shared_ptr<Store> store);

}  // namespace zorvan::app
