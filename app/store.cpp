/*
 * Keeps the settings file and the cached secrets consistent when several threads use one Store.
 * Settings changes run under settings_mutex_ and end in save_locked, which puts an unreadable old
 * file aside and then swaps the new text in by rename, so load_settings can read without the lock.
 * Secrets go to the credential store first and to the cache only after success; cache_mutex_
 * covers the map and its generation counter, never a call to the credential store. Failures travel
 * up as error chains, except in load_settings, which falls back to defaults.
 */
#include "app/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/logging.h"

namespace zorvan::app {
namespace log = base::log;

namespace {

constexpr std::string_view log_target = "vokla_zorvan_app_lib::store";

base::Err<ErrorChain> credential_failure(const platform::CredentialError& error) {
    return base::Err{ErrorChain(error.cause).context(error.message())};
}

base::Err<ErrorChain> write_failure(std::string cause) {
    return base::Err{ErrorChain(std::move(cause)).context("write settings")};
}

std::string errno_text(int error) {
    return std::strerror(error);
}

// Writes `text` to a temporary file beside `path`, flushes it to the disk and renames it over
// `path`, then flushes the folder so that the rename itself survives a power cut.
std::optional<std::string> write_atomically(const std::filesystem::path& path, std::string_view text) {
    // Staying in the same folder keeps both names on one file system, which rename needs to
    // replace the target in one step.
    std::filesystem::path temp = path;
    temp += ".tmp";
    // O_TRUNC discards what an interrupted save left under this name. Mode 0600 gives a newly
    // created file to its owner alone.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno_text(errno);
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop continues from the bytes already done;
        // an interrupted call is simply repeated.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close and unlink may overwrite errno.
            int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return errno_text(error);
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a power cut could leave the final
    // name pointing at an incomplete file.
    if (::fsync(fd) != 0) {
        int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return errno_text(error);
    }
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return errno_text(error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return errno_text(error);
    }
    // A bare file name has an empty parent path, which means the current folder. Failures from
    // here on are not reported, since the new file is already in place.
    int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

// save_locked depends on the difference: a missing file is simply created, an unreadable one is
// first moved aside.
enum class FileState { missing, readable, unreadable };

// The file's bytes, or why there are none.
FileState read_file(const std::filesystem::path& path, std::string& out) {
    std::error_code ec;
    // exists answers false both for a missing file and for a failed check; only the failed check
    // sets `ec`.
    if (!std::filesystem::exists(path, ec)) return ec ? FileState::unreadable : FileState::missing;
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileState::unreadable;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return FileState::unreadable;
    // `out` is written only on success. An empty file counts as readable and gives an empty text.
    out = std::move(buffer).str();
    return FileState::readable;
}

}  // namespace

Store::Store(std::filesystem::path settings_path, std::shared_ptr<platform::CredentialStore> credentials)
    : settings_path_(std::move(settings_path)), credentials_(std::move(credentials)) {}

base::Result<std::shared_ptr<Store>, ErrorChain> Store::open(
    const std::filesystem::path& data_dir, std::shared_ptr<platform::CredentialStore> credentials) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    if (ec || !std::filesystem::is_directory(data_dir)) {
        std::string cause = ec ? ec.message() : "not a directory";
        return base::Err{ErrorChain(std::move(cause)).context("create app data dir")};
    }
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<Store>(new Store(data_dir / "settings.json", std::move(credentials)));
}

// Must not take settings_mutex_: update_settings calls this while holding it, and the mutex is not
// recursive.
Settings Store::load_settings() const {
    std::string text;
    if (read_file(settings_path_, text) != FileState::readable) return Settings{};
    auto read = settings_from_text(text);
    return read ? std::move(read).value() : Settings{};
}

StoreDone Store::save_settings(const Settings& settings) {
    std::lock_guard lock(settings_mutex_);
    return save_locked(settings);
}

// `change` runs under settings_mutex_, so it must not call save_settings or update_settings on the
// same Store. If the file cannot be read, it starts from default settings.
StoreDone Store::update_settings(const std::function<void(Settings&)>& change) {
    std::lock_guard lock(settings_mutex_);
    Settings settings = load_settings();
    change(settings);
    return save_locked(settings);
}

// The caller must hold settings_mutex_, since the check of the old file and its replacement belong
// together.
StoreDone Store::save_locked(const Settings& settings) {
    // A file that exists but does not read as settings may still hold the only copy of a
    // paired server (a hand edit, a half-synced folder): keep it aside rather than lose it.
    std::string old;
    FileState state = read_file(settings_path_, old);
    if (state == FileState::unreadable || (state == FileState::readable && !settings_from_text(old).ok())) {
        std::filesystem::path kept = settings_path_;
        kept += ".bad";
        std::error_code ec;
        std::filesystem::rename(settings_path_, kept, ec);
        // If the old file cannot be moved aside, nothing is written and it stays where it was.
        if (ec) return write_failure(ec.message());
        log::warn(log_target, "settings: unreadable file kept aside", {{"path", log::display(kept.string())}});
    }
    if (auto error = write_atomically(settings_path_, settings_to_text(settings))) return write_failure(*error);
    return {};
}

// Three outcomes: an error, an empty optional when there is no such entry, or the value.
SecretRead Store::read_credential(std::string_view name) {
    platform::CredentialRead read = credentials_->read(name);
    if (auto* error = std::get_if<platform::CredentialError>(&read)) return credential_failure(*error);
    return std::get<std::optional<std::string>>(std::move(read));
}

StoreDone Store::write_credential(std::string_view name, std::string_view value) {
    if (auto error = credentials_->write(name, value)) return credential_failure(*error);
    return {};
}

StoreDone Store::delete_credential(std::string_view name) {
    if (auto error = credentials_->remove(name)) return credential_failure(*error);
    return {};
}

SecretRead Store::get_secret(std::string_view name) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(cache_mutex_);
        auto it = secret_cache_.find(name);
        // A cached empty optional means the entry is known to be absent, and that too is answered
        // without asking the credential store.
        if (it != secret_cache_.end()) return SecretRead(it->second);
        generation = cache_generation_;
    }
    // Not under the lock: the credential store may take a while, and other entries must not
    // wait for it.
    SecretRead read = read_credential(name);
    // Errors are not cached, so the next call asks the credential store again.
    if (read) {
        std::lock_guard lock(cache_mutex_);
        // A write or delete that ran meanwhile knows better than this read.
        if (cache_generation_ == generation) secret_cache_.insert_or_assign(std::string(name), *read);
    }
    return read;
}

// The outer optional says whether the entry is cached, the inner one whether the secret exists.
std::optional<std::optional<std::string>> Store::cached_secret(std::string_view name) {
    std::lock_guard lock(cache_mutex_);
    auto it = secret_cache_.find(name);
    if (it == secret_cache_.end()) return std::nullopt;
    return it->second;
}

StoreDone Store::set_secret(std::string_view name, std::string_view value) {
    log::debug(log_target, "secret: write", {{"slot", name}});
    StoreDone written = write_credential(name, value);
    if (!written) return written;
    // Reached only after the credential store took the value; after a failed write the cache keeps
    // its previous answer.
    cache_secret(name, std::string(value));
    return {};
}

StoreDone Store::delete_secret(std::string_view name) {
    log::debug(log_target, "secret: delete", {{"slot", name}});
    StoreDone deleted = delete_credential(name);
    if (!deleted) return deleted;
    // Caches the absence instead of erasing the entry, so the next get_secret need not ask the
    // credential store.
    cache_secret(name, std::nullopt);
    return {};
}

void Store::clear_secret_cache() {
    std::lock_guard lock(cache_mutex_);
    // Without this step a read already under way would put its value back into the emptied cache.
    ++cache_generation_;
    secret_cache_.clear();
}

void Store::cache_secret(std::string_view name, std::optional<std::string> value) {
    std::lock_guard lock(cache_mutex_);
    // If a read noted generation 4 and this makes it 5, the read still returns its value but does
    // not cache it. The counter is shared by all entries, so a change to another secret also
    // prevents caching, at the cost of one more read later.
    ++cache_generation_;
    secret_cache_.insert_or_assign(std::string(name), std::move(value));
}

StoreDone Store::sign_out_wipe() {
    log::warn(log_target, "sign-out: wiping all secrets and the server record");
    // Every step runs even after a failed one; a secret left behind is then reported, since
    // answering success would leave the user signed in without knowing it.
    std::optional<ErrorChain> left_behind;
    for (std::string_view name : {cabinet_refresh_token, daemon_pairing_token, vps_maintenance_ssh_key}) {
        StoreDone deleted = delete_secret(name);
        // Only the first failure is kept for the report; the loop still tries the remaining
        // secrets.
        if (!deleted && !left_behind) {
            left_behind = std::move(deleted).error().context("выход не завершён: секрет " + std::string(name) + " не удалён");
        }
    }
    // Also drops the cached value of a secret whose deletion failed.
    clear_secret_cache();
    // Default settings clear the language tag along with the server record.
    StoreDone saved = save_settings(Settings{});
    // A failed save is reported in preference to a secret left behind.
    if (!saved) return saved;
    if (left_behind) return base::Err{std::move(*left_behind)};
    return {};
}

void Store::log_storage_state() {
    if (!log::enabled(log::Level::info, log_target)) return;
    auto word = [this](std::string_view name) -> std::string {
        // Goes through the cache, so logging at start-up also fills it for later callers. Only
        // presence is logged, not the value.
        SecretRead read = get_secret(name);
        if (!read) return "ошибка чтения";
        return read->has_value() ? "есть" : "нет";
    };
    std::string cabinet = word(cabinet_refresh_token);
    std::string daemon = word(daemon_pairing_token);
    std::string ssh = word(vps_maintenance_ssh_key);
    bool vps = load_settings().vps.has_value();
    log::info(log_target, "startup: storage state",
              {{"cabinet", cabinet}, {"daemon", daemon}, {"ssh", ssh}, {"vps", vps}});
}

}  // namespace zorvan::app
