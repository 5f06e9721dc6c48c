// The Secret Service implementation of the credential store (libsecret, synchronous calls).
#include <libsecret/secret.h>

#include <string>

#include "platform/credential_store.h"

namespace zorvan::platform {

std::string CredentialError::message() const {
    // Stands for a step value outside the enumeration, which no case below would catch.
    const char* verb = "открыть";
    switch (step) {
        case CredentialStep::open: verb = "открыть"; break;
        case CredentialStep::read: verb = "прочитать"; break;
        case CredentialStep::write: verb = "записать"; break;
        case CredentialStep::remove: verb = "очистить"; break;
    }
    return std::string("не удалось ") + verb + " системное хранилище паролей";
}

namespace {

// Attributes "service" and "user" as other Secret Service tools use them, so that
// `secret-tool lookup service com.vokla.zorvan user daemon_pairing_token` finds an entry.
const SecretSchema* schema() {
    // Static, so the returned pointer stays valid after the call. With DONT_MATCH_NAME, lookups go
    // by the attributes alone and also find entries stored under another schema name. The null
    // name ends the attribute list.
    static const SecretSchema value = {
        "com.vokla.zorvan.Credential",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

// Takes over the error and frees it, so the caller must not touch it afterwards; the text is
// copied first. A null error gives "unknown error".
std::string take_error(GError* error) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

// The attribute table that addresses one entry. The table stores bare pointers and copies nothing:
// name_ therefore keeps a null-terminated copy of the name, while `service` must outlive this
// object. The store passes its own service_, which does.
class Attributes {
public:
    Attributes(const std::string& service, std::string_view name) : name_(name) {
        table_ = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(table_, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        g_hash_table_insert(table_, const_cast<char*>("user"), const_cast<char*>(name_.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table_); }
    // A copy would unref the same table a second time, and its "user" would still point into the
    // first object's name_.
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* get() const { return table_; }

private:
    std::string name_;
    GHashTable* table_;
};

// Each operation gets the service, makes one blocking call and drops its reference, so only the
// service name is kept between calls. Failing to get the service is reported as `open`, a later
// failure as the operation's own step.
class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(std::string service) : service_(std::move(service)) {}

    CredentialRead read(std::string_view name) override {
        GError* error = nullptr;
        SecretService* service = open(&error);
        if (service == nullptr) return CredentialError{CredentialStep::open, take_error(error)};
        Attributes attributes(service_, name);
        SecretValue* value = secret_service_lookup_sync(service, schema(), attributes.get(), nullptr, &error);
        g_object_unref(service);
        // A null value alone does not tell failure from absence, so the error is looked at first.
        // Without one, null means there is no such entry, and the empty optional reports that as a
        // successful read.
        if (error != nullptr) return CredentialError{CredentialStep::read, take_error(error)};
        if (value == nullptr) return std::optional<std::string>{};
        // libsecret keeps the value in non-pageable memory and clears it on unref.
        const gchar* text = secret_value_get_text(value);
        // No GError is set in this case, so the cause is worded here.
        if (text == nullptr) {
            secret_value_unref(value);
            return CredentialError{CredentialStep::read, "the stored secret is not UTF-8 text"};
        }
        // The text belongs to `value`, so it has to be copied before the unref.
        std::optional<std::string> result(std::in_place, text);
        secret_value_unref(value);
        return result;
    }

    std::optional<CredentialError> write(std::string_view name, std::string_view value) override {
        GError* error = nullptr;
        SecretService* service = open(&error);
        if (service == nullptr) return CredentialError{CredentialStep::open, take_error(error)};
        Attributes attributes(service_, name);
        // The size is passed along because a string_view need not end in a null character.
        SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
        std::string label = "VOKLA Zorvan: " + std::string(name);
        // If an entry with the same attributes is already in the collection, it is updated, so
        // writing a name twice leaves one entry. The label is for people looking through their
        // keyring; lookups here do not use it.
        gboolean ok = secret_service_store_sync(service, schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                label.c_str(), secret, nullptr, &error);
        secret_value_unref(secret);
        g_object_unref(service);
        if (!ok) return CredentialError{CredentialStep::write, take_error(error)};
        return std::nullopt;
    }

    std::optional<CredentialError> remove(std::string_view name) override {
        GError* error = nullptr;
        SecretService* service = open(&error);
        if (service == nullptr) return CredentialError{CredentialStep::open, take_error(error)};
        Attributes attributes(service_, name);
        // False without an error means there was nothing to delete.
        secret_service_clear_sync(service, schema(), attributes.get(), nullptr, &error);
        g_object_unref(service);
        if (error != nullptr) return CredentialError{CredentialStep::remove, take_error(error)};
        return std::nullopt;
    }

private:
    // The caller owns the returned reference and must unref it; on null, `error` goes to
    // take_error. Asking for the session here makes a failure to set one up count as `open`, not
    // as a failed read or write.
    static SecretService* open(GError** error) {
        return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error);
    }

    std::string service_;
};

}  // namespace

std::unique_ptr<CredentialStore> system_credential_store() {
    return system_credential_store(std::string(credential_service));
}

std::unique_ptr<CredentialStore> system_credential_store(std::string service) {
    // Nothing is contacted yet: an unreachable Secret Service shows up at the first operation, as
    // an `open` failure.
    return std::make_unique<SecretServiceStore>(std::move(service));
}

}  // namespace zorvan::platform
