#pragma once
// The operating system's credential store, behind a small interface of our own. Entries are
// addressed by service name and entry name; values are texts. On Linux this is the Secret
// Service (gnome-keyring, KWallet) through libsecret; secrets never go to a clear-text file.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zorvan::platform {

// The service every entry of this program lives under.
inline constexpr std::string_view credential_service = "com.vokla.zorvan";

// Which step of a credential operation failed.
enum class CredentialStep {
    open,    // reaching the store or the entry
    read,    // reading the secret
    write,   // writing the secret
    remove,  // deleting the entry
};

// A failure of the credential store; `cause` is the store's own error text.
struct CredentialError {
    CredentialStep step;
    std::string cause;

    // "не удалось <verb> системное хранилище паролей".
    std::string message() const;
};

// The value (or its absence) or the failure.
using CredentialRead = std::variant<std::optional<std::string>, CredentialError>;

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Absent, not an error, when no such entry exists.
    virtual CredentialRead read(std::string_view name) = 0;
    virtual std::optional<CredentialError> write(std::string_view name, std::string_view value) = 0;
    // Succeeds when no such entry exists.
    virtual std::optional<CredentialError> remove(std::string_view name) = 0;
};

// The system credential store (the Secret Service), entries under `credential_service`.
std::unique_ptr<CredentialStore> system_credential_store();

// The same store under another service name (tests keep their entries apart with it).
std::unique_ptr<CredentialStore> system_credential_store(std::string service);

}  // namespace zorvan::platform
