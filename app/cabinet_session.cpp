#include "app/cabinet_session.h"

#include <mutex>

namespace zorvan::app {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

void CabinetClient::set_locale(std::optional<std::string_view> tag) {
    std::optional<std::string> next;
    if (tag) {
        std::string_view t = *tag;
        while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
        while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
        if (!t.empty()) next = std::string(t);
    }
    std::unique_lock lock(mutex_);
    locale_ = std::move(next);
}

std::optional<std::string> CabinetClient::locale() const {
    std::shared_lock lock(mutex_);
    return locale_;
}

CabinetBuild build_cabinet_clients(std::shared_ptr<Store> store) {
    auto session = std::make_shared<CabinetSession>();
    session->store = std::move(store);
    return CabinetBuild{std::move(session), std::nullopt};
}

}  // namespace zorvan::app
