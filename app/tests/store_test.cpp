/*
 * Exercises the store's two halves: a settings file on disk, and named secrets held in a
 * credential store behind a cache. The fixture opens a store in a scratch folder over a fake
 * credential store that the tests share, so they can make an operation fail or count how often it
 * is asked. Settings tests compare file bytes or the record loaded back; secret tests use the
 * counters to tell a cached answer from a fresh read. The last test uses a credential store that
 * blocks inside a read, so that a write can land before the older value comes back.
 */
#include "app/store.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "app/tests/app_test_util.h"
#include "base/logging.h"

namespace zorvan::app {
namespace {

using testing::FakeCredentials;
using testing::ScratchDir;

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened reads
// as an empty string rather than as an error.
std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next line runs. An existing file is truncated.
void write_text(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

struct StoreFixture : ::testing::Test {
    StoreFixture() {
        credentials = std::make_shared<FakeCredentials>();
        // Two levels that do not exist yet, so opening has to create the parent as well as the
        // folder itself.
        auto opened = Store::open(dir.path() / "a" / "b", credentials);
        // The ASSERT macros return from their function in a way a constructor does not allow, so a
        // failed open is only recorded here and store stays null.
        EXPECT_TRUE(opened);
        if (opened) store = std::move(opened).value();
    }
    // Members are destroyed in reverse order, so the folder outlives the store that works in it.
    ScratchDir dir;
    std::shared_ptr<FakeCredentials> credentials;
    std::shared_ptr<Store> store;
};

// No test here connects to this server; the record only has to come back equal after a round trip.
// The 64 characters stand in the place of the certificate pin.
const VpsRecord server{"203.0.113.9", 22, 8443, "", std::string(64, 'a'), ""};

TEST_F(StoreFixture, OpenCreatesTheFolderButNoFile) {
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b"));
    EXPECT_EQ(store->settings_path(), dir.path() / "a" / "b" / "settings.json");
    EXPECT_FALSE(std::filesystem::exists(store->settings_path()));
    EXPECT_EQ(store->load_settings(), Settings{});
}

TEST(Store, OpenFailsWithTheFolderContext) {
    ScratchDir dir;
    // A plain file where a parent folder is needed makes the creation fail whatever rights the
    // user has.
    write_text(dir.path() / "file", "x");
    auto opened = Store::open(dir.path() / "file" / "data", std::make_shared<FakeCredentials>());
    ASSERT_FALSE(opened);
    // display() gives the outermost context alone, joined() the whole chain. The tail is the
    // system's own message, so only the start is compared.
    EXPECT_EQ(opened.error().display(), "create app data dir");
    EXPECT_EQ(opened.error().joined(": ").rfind("create app data dir: ", 0), 0u);
}

TEST_F(StoreFixture, SavesWholeAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(store->save_settings(Settings{server, "en-US"}));
    EXPECT_EQ(store->load_settings(), (Settings{server, "en-US"}));
    ASSERT_TRUE(store->save_settings(Settings{}));
    // The second save is shorter than the first, so bytes left over from the old text would show
    // here. Absent values are written as null, and no newline ends the file.
    EXPECT_EQ(read_text(store->settings_path()), "{\n  \"vps\": null,\n  \"cabinet_locale\": null\n}");
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(store->settings_path().parent_path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST_F(StoreFixture, AFileThatDoesNotReadIsKeptAsideBeforeItIsReplaced) {
    // The settings text itself is valid; the byte order mark in front is what keeps it from being
    // read.
    const std::string broken = "\xEF\xBB\xBF" + settings_to_text(Settings{server, "ru-RU"});
    write_text(store->settings_path(), broken);
    // Reading falls back to the defaults, and the file stays untouched.
    EXPECT_EQ(store->load_settings(), Settings{});
    EXPECT_EQ(read_text(store->settings_path()), broken);
    ASSERT_TRUE(store->update_settings([](Settings& s) { s.cabinet_locale = "en-US"; }));
    // The update started from the defaults, so the server of the unreadable file is gone from the
    // new one and survives only in the copy set aside.
    EXPECT_EQ(store->load_settings(), (Settings{std::nullopt, "en-US"}));
    auto kept = store->settings_path();
    // Appending with += adds to the file name, giving settings.json.bad; the / operator would have
    // made a child path.
    kept += ".bad";
    EXPECT_EQ(read_text(kept), broken);
}

TEST_F(StoreFixture, AFailedSaveKeepsTheOldFile) {
    ASSERT_TRUE(store->save_settings(Settings{server, std::nullopt}));
    // A folder where the temporary file would go makes the write fail, also for root.
    auto temp = store->settings_path();
    temp += ".tmp";
    std::filesystem::create_directory(temp);
    auto saved = store->save_settings(Settings{});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().display(), "write settings");
    // The text goes to the temporary path first, so a write that fails there has not touched the
    // real file.
    EXPECT_EQ(store->load_settings(), (Settings{server, std::nullopt}));
}

TEST_F(StoreFixture, ConcurrentUpdatesOfDifferentFieldsBothSurvive) {
    for (int round = 0; round < 20; ++round) {
        // Starting each round from the defaults keeps a value of the previous round from hiding a
        // lost update. The rounds repeat because the interleaving is left to chance.
        ASSERT_TRUE(store->save_settings(Settings{}));
        // An update loads, changes and saves the whole record. If the two could overlap, the later
        // save would put back the other field's old null.
        std::thread a([&] { EXPECT_TRUE(store->update_settings([](Settings& s) { s.vps = server; })); });
        std::thread b([&] { EXPECT_TRUE(store->update_settings([](Settings& s) { s.cabinet_locale = "de"; })); });
        a.join();
        b.join();
        EXPECT_EQ(store->load_settings(), (Settings{server, "de"}));
    }
}

TEST_F(StoreFixture, SecretsAreReadThroughTheCache) {
    // Absent is remembered as well as present.
    EXPECT_EQ(*store->get_secret(daemon_pairing_token), std::nullopt);
    EXPECT_EQ(*store->get_secret(daemon_pairing_token), std::nullopt);
    // Two lookups, one read: the second got its "absent" from the cache.
    EXPECT_EQ(credentials->reads, 1);

    ASSERT_TRUE(store->set_secret(daemon_pairing_token, "t1"));
    EXPECT_EQ(*store->get_secret(daemon_pairing_token), "t1");
    // A successful write also fills the cache, so reading the new value costs no further read.
    EXPECT_EQ(credentials->reads, 1);

    ASSERT_TRUE(store->delete_secret(vps_maintenance_ssh_key));  // not there: still fine
    EXPECT_EQ(*store->get_secret(vps_maintenance_ssh_key), std::nullopt);
    // Deleting leaves a remembered absence even for an entry that was never looked up.
    EXPECT_EQ(credentials->reads, 1);
}

// Writing and deleting a secret is routine: debug detail, named by its entry, never its value.
TEST_F(StoreFixture, SecretWritesAndDeletesAreDebugEvents) {
    // The process's log folder goes when the process ends: the logger keeps its file open to the
    // end, which the removal allows.
    static const ScratchDir folder;
    static const std::filesystem::path log = [] {
        ::setenv("ZORVAN_LOG", "debug", 1);
        base::log::init_logging(folder.path());
        return folder.path() / "zorvan.log";
    }();
    // The log is shared by the whole process, so only what is appended after this offset belongs
    // to the two calls below.
    const std::size_t start = read_text(log).size();
    ASSERT_TRUE(store->set_secret(daemon_pairing_token, "tok-written"));
    ASSERT_TRUE(store->delete_secret(daemon_pairing_token));
    const std::string written = read_text(log).substr(start);
    EXPECT_NE(written.find(" DEBUG vokla_zorvan_app_lib::store: secret: write slot=\"daemon_pairing_token\"\n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find(" DEBUG vokla_zorvan_app_lib::store: secret: delete slot=\"daemon_pairing_token\"\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find(" WARN "), std::string::npos) << written;
    EXPECT_EQ(written.find(" INFO "), std::string::npos) << written;
    EXPECT_EQ(written.find("tok-written"), std::string::npos) << written;
}

TEST_F(StoreFixture, AFailedReadIsNotCached) {
    credentials->fail_read = true;
    SecretRead first = store->get_secret(cabinet_refresh_token);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().joined(": "), "не удалось прочитать системное хранилище паролей: fake read failure");
    credentials->fail_read = false;
    // Put straight into the fake, past the store, so only a real second read can find it.
    credentials->entries["cabinet_refresh_token"] = "r";
    EXPECT_EQ(*store->get_secret(cabinet_refresh_token), "r");
    // The failed attempt counts as well: one failure and one success.
    EXPECT_EQ(credentials->reads, 2);
}

TEST_F(StoreFixture, FailedWritesAndDeletesLeaveTheCacheAsItWas) {
    ASSERT_TRUE(store->set_secret(daemon_pairing_token, "old"));
    credentials->fail_write = true;
    auto write = store->set_secret(daemon_pairing_token, "new");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().joined(": "), "не удалось записать системное хранилище паролей: fake write failure");
    credentials->fail_remove = true;
    auto remove = store->delete_secret(daemon_pairing_token);
    ASSERT_FALSE(remove);
    EXPECT_EQ(remove.error().display(), "не удалось очистить системное хранилище паролей");
    // Had either call changed the cache before the credential store agreed, this would give "new"
    // or nothing.
    EXPECT_EQ(*store->get_secret(daemon_pairing_token), "old");
}

TEST_F(StoreFixture, SignOutWipeWritesDefaultsAndReportsAFailedDelete) {
    ASSERT_TRUE(store->save_settings(Settings{server, "ru-RU"}));
    ASSERT_TRUE(store->set_secret(daemon_pairing_token, "t"));
    credentials->fail_remove = true;
    StoreDone wiped = store->sign_out_wipe();
    ASSERT_FALSE(wiped);
    EXPECT_NE(wiped.error().joined(": ").find("cabinet_refresh_token"), std::string::npos);
    EXPECT_EQ(store->load_settings(), Settings{});
    // Each delete fails, yet all three are tried: one failure does not stop the rest, and the
    // settings are reset regardless.
    EXPECT_EQ(credentials->removes, 3);
    // The cache was emptied: the next read asks the credential store again.
    int before = credentials->reads;
    (void)store->get_secret(daemon_pairing_token);
    EXPECT_EQ(credentials->reads, before + 1);
}

// A read that is already asking the credential store when a write lands must not put its older
// answer back into the cache.
class SlowReadCredentials final : public platform::CredentialStore {
public:
    // Copies the value under the lock, then waits. Waiting releases the mutex, which lets write()
    // and remove() run while this read still holds the older value.
    platform::CredentialRead read(std::string_view name) override {
        std::unique_lock lock(mutex);
        std::optional<std::string> seen;
        if (auto it = entries.find(std::string(name)); it != entries.end()) seen = it->second;
        reading = true;
        changed.notify_all();
        // The value is taken; the answer comes back only after the write went through.
        changed.wait(lock, [&] { return release; });
        return seen;
    }
    std::optional<platform::CredentialError> write(std::string_view name, std::string_view value) override {
        std::lock_guard lock(mutex);
        entries[std::string(name)] = std::string(value);
        return std::nullopt;
    }
    std::optional<platform::CredentialError> remove(std::string_view name) override {
        std::lock_guard lock(mutex);
        entries.erase(std::string(name));
        return std::nullopt;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::string> entries;
    // Both stay set once raised and are checked as wait predicates, so a notification sent before
    // the other side waits is not lost. The mutex guards them together with the entries.
    bool reading = false, release = false;
};

TEST(StoreCache, AReadNeverOverwritesANewerWrite) {
    for (bool remove : {false, true}) {
        ScratchDir dir;
        auto slow = std::make_shared<SlowReadCredentials>();
        slow->entries["daemon_pairing_token"] = "old";
        auto store = Store::open(dir.path(), slow).value();
        std::optional<SecretRead> read;
        std::thread reader([&] { read = store->get_secret(daemon_pairing_token); });
        {
            std::unique_lock lock(slow->mutex);
            // Without this wait the write could come first, and the reader would see the new value
            // instead of racing it.
            slow->changed.wait(lock, [&] { return slow->reading; });
        }
        // These calls must finish while the read is still blocked. A store that held its lock
        // across the credential read would deadlock here, since the read is released only
        // afterwards.
        if (remove) {
            ASSERT_TRUE(store->delete_secret(daemon_pairing_token));
        } else {
            ASSERT_TRUE(store->set_secret(daemon_pairing_token, "new"));
        }
        {
            std::lock_guard lock(slow->mutex);
            slow->release = true;
            slow->changed.notify_all();
        }
        // The join also makes it valid to look at read, which the other thread assigned without a
        // lock.
        reader.join();
        ASSERT_TRUE(*read);
        EXPECT_EQ(**read, std::optional<std::string>("old"));  // what it saw, as it saw it
        auto cached = store->cached_secret(daemon_pairing_token);
        ASSERT_TRUE(cached);
        // The outer optional says whether the cache has an answer, the inner one whether the
        // secret exists. After a delete the cache must hold a known absence, not "old".
        EXPECT_EQ(*cached, remove ? std::nullopt : std::optional<std::string>("new"));
    }
}

}  // namespace
}  // namespace zorvan::app
