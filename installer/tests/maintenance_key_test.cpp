#include "installer/maintenance_key.h"

#include <gtest/gtest.h>

#include <fstream>

#include "installer/ssh_script.h"
#include "installer/tests/ssh_test_server.h"

namespace zorvan::installer {
namespace {

using testing::SshTest;

TEST(MaintenanceKey, OpenSshFormatThatSshKeygenReadsBack) {
    auto a = generate_maintenance_key();
    auto b = generate_maintenance_key();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->private_openssh, b->private_openssh);
    EXPECT_NE(a->public_line, b->public_line);

    const std::string& text = a->private_openssh;
    EXPECT_EQ(text.rfind("-----BEGIN OPENSSH PRIVATE KEY-----\n", 0), 0u);
    EXPECT_TRUE(text.ends_with("\n-----END OPENSSH PRIVATE KEY-----\n"));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(a->public_line.rfind("ssh-ed25519 ", 0), 0u);
    EXPECT_TRUE(a->public_line.ends_with(" vokla-zorvan-wizard"));

    char dir[] = "/tmp/zorvan-mkey-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/key";
    {
        std::ofstream f(path);
        f << text;
    }
    ::chmod(path.c_str(), 0600);
    // ssh-keygen derives the same public key; the key's own comment is empty.
    std::string derived = test::run_command("ssh-keygen -y -f " + path);
    std::string without_comment = a->public_line.substr(0, a->public_line.rfind(' '));
    EXPECT_EQ(derived, without_comment + "\n");
    std::string listed = test::run_command("ssh-keygen -l -f " + path);
    EXPECT_TRUE(listed.ends_with("  (ED25519)\n")) << listed;
    std::filesystem::remove_all(dir);

    auto loaded = load_maintenance_key(text);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, a->public_line);
}

TEST(MaintenanceKey, LoadReadsOtherKeysAndRefusesNonKeys) {
    auto rsa = test::make_test_key("rsa");
    auto line = load_maintenance_key(rsa.private_text);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, rsa.public_line + " vokla-zorvan-wizard");

    auto bad = load_maintenance_key("not a key");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(), "parse stored ssh key");
    auto encrypted = load_maintenance_key(test::make_test_key("ed25519", "phrase").private_text);
    ASSERT_FALSE(encrypted);
    EXPECT_EQ(encrypted.error().display(), "parse stored ssh key");
}

TEST_F(SshTest, TheServerAcceptsTheMaintenanceKeyOnceItsLineIsAuthorised) {
    auto s = ssh_connect(key_target(keys().maintenance.private_openssh));
    ASSERT_TRUE(s) << s.error().joined(" — ");
    auto out = ssh_run_script(*s, "whoami\n");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdout_text, testing::key_user + "\n");

    // A key whose line is not authorised is refused like any other.
    auto other = ssh_connect(key_target(generate_maintenance_key()->private_openssh));
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().joined(" — "), auth_refused_error(testing::key_user));
}

}  // namespace
}  // namespace zorvan::installer
