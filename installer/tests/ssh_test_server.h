/*
 * The server and the keys are made once per test suite and shared by its tests through static
 * pointers, so whatever one test leaves on the server is there for the next. The keys come first,
 * because the server's authorized_keys are filled from their public lines. The target builders
 * turn the two accounts into login data, and connect_key goes one step further and opens a
 * session.
 */
#pragma once
// The installer tests' sshd: one password user and one key user, a 1 MiB file system at /mnt to
// make writes fail, and connections to it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "installer/maintenance_key.h"
#include "installer/ssh_session.h"
#include "tests/support/sshd_server.h"

namespace zorvan::installer::testing {

inline const std::string password_user = "zpw";
// Cyrillic letters, a space and a single quote: a password re-encoded, split or quoted wrongly on
// its way would no longer match.
inline const std::string password = "pw-Секрет 1'";
inline const std::string key_user = "zkey";

struct Keys {
    test::TestKeyPair ed25519 = test::make_test_key("ed25519");
    test::TestKeyPair rsa = test::make_test_key("rsa");
    test::TestKeyPair encrypted = test::make_test_key("ed25519", "right phrase");
    MaintenanceKey maintenance = *generate_maintenance_key();
};

class SshTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keys_ = new Keys();
        sshd_ = new test::SshdServer(test::SshdOptions{
            .users = {{.name = password_user, .password = password},
                      {.name = key_user,
                       .authorized_keys = {keys_->ed25519.public_line, keys_->rsa.public_line,
                                           keys_->encrypted.public_line, keys_->maintenance.public_line}}},
            .small_filesystems = {{"1M", "/mnt"}},
        });
    }
    static void TearDownTestSuite() {
        delete sshd_;
        delete keys_;
        // Set back to null so that no pointer to a deleted object stays behind for a later suite,
        // which makes its own pair.
        sshd_ = nullptr;
        keys_ = nullptr;
    }

    static test::SshdServer& sshd() { return *sshd_; }
    static const Keys& keys() { return *keys_; }

    // The default is the password the server was given for this account; pass another one to try a
    // login that does not match.
    static SshTarget password_target(std::string pw = password) {
        return SshTarget{sshd().host(), sshd().port(), password_user, SshPassword{std::move(pw)}, std::nullopt};
    }
    static SshTarget key_target(std::string private_key, std::optional<std::string> passphrase = std::nullopt) {
        return SshTarget{sshd().host(), sshd().port(), key_user, SshKey{std::move(private_key), std::move(passphrase)},
                         std::nullopt};
    }
    static SshSession connect_key(const SshSettings& settings = {}) {
        auto s = ssh_connect(key_target(keys().ed25519.private_text), settings);
        if (!s) ADD_FAILURE() << s.error().joined(" — ");
        return std::move(s).value();
    }

private:
    static inline test::SshdServer* sshd_ = nullptr;
    static inline Keys* keys_ = nullptr;
};

}  // namespace zorvan::installer::testing
