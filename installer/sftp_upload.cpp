/*
 * Uploads a byte buffer to a remote file by speaking the SFTP client protocol directly over a
 * libssh channel. Packet builds the outgoing messages and Reader takes fields out of incoming
 * ones, both in big-endian order. SftpChannel moves the bytes: libssh callbacks fill its inbox,
 * and receive() cuts one whole reply at a time from it. The upload keeps a fixed order of channel,
 * subsystem, version exchange, file open, pipelined writes and close, and the first failure ends
 * it with the name of its stage.
 */
#include "installer/sftp_upload.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <libssh/callbacks.h>

#include "installer/detail/libssh_log.h"
#include "installer/detail/ssh_io.h"

namespace zorvan::installer {

namespace {

using Wait = SshSession::Impl::Wait;
using detail::ChannelGuard;

// SFTP version 3 (the version every OpenSSH server speaks): the few messages an upload needs.
enum : std::uint8_t {
    fxp_init = 1,
    fxp_version = 2,
    fxp_open = 3,
    fxp_close = 4,
    fxp_write = 6,
    fxp_status = 101,
    fxp_handle = 102,
};
// The flags form one bit mask: 0x02 | 0x08 | 0x10 is 0x1a, so an existing file is emptied and a
// missing one is created.
constexpr std::uint32_t fxf_write = 0x02, fxf_creat = 0x08, fxf_trunc = 0x10;
constexpr std::uint32_t fx_ok = 0;

// 32 KiB a request and 64 in flight: every SFTP server takes that size, and 2 MiB in flight
// covers the channel window of an OpenSSH server.
constexpr std::size_t write_block = 32 * 1024;
constexpr std::size_t writes_in_flight = 64;
// Far above any reply an upload gets; a longer one means the stream is not SFTP.
constexpr std::uint32_t max_reply = 256 * 1024;

class Packet {
public:
    // The first four bytes are held for the length, which is unknown until done(); the type byte
    // lands at offset 4.
    explicit Packet(std::uint8_t type) { bytes_.resize(4); bytes_.push_back(static_cast<char>(type)); }
    // Highest byte first: 32768 (0x00008000) goes out as 00 00 80 00.
    Packet& u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<char>(v >> shift));
        return *this;
    }
    // High half first, so a file offset beyond 4 GiB keeps its upper bits.
    Packet& u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v >> 32));
        return u32(static_cast<std::uint32_t>(v));
    }
    // A 32-bit length and then the raw bytes, with no terminator, so one method serves paths, the
    // opaque handle and file data that contains zero bytes.
    Packet& string(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        bytes_.append(s);
        return *this;
    }
    // The finished packet, its length word filled in.
    std::string_view done() {
        // The length word does not count itself. The init packet has 4 + 1 + 4 = 9 bytes and so
        // announces 5.
        auto n = static_cast<std::uint32_t>(bytes_.size() - 4);
        for (int i = 0; i < 4; ++i) bytes_[i] = static_cast<char>(n >> (24 - 8 * i));
        // The view points into bytes_, so this Packet has to stay alive and unchanged until the
        // view has been sent.
        return bytes_;
    }

private:
    std::string bytes_;
};

// Consumes fields from the front of bytes it does not own. A field that does not fit gives nullopt
// instead of a read past the end, and the views from string() live only as long as the underlying
// bytes.
class Reader {
public:
    explicit Reader(std::string_view b) : b_(b) {}
    std::optional<std::uint32_t> u32() {
        if (b_.size() < 4) return std::nullopt;
        std::uint32_t v = 0;
        // Without the cast a byte of 0x80 or more could be sign-extended where char is signed, and
        // would overwrite the upper bits of v.
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b_[i]);
        b_.remove_prefix(4);
        return v;
    }
    std::optional<std::string_view> string() {
        auto n = u32();
        // The length was chosen by the server, so it is compared with what is left before anything
        // is cut.
        if (!n || b_.size() < *n) return std::nullopt;
        auto s = b_.substr(0, *n);
        b_.remove_prefix(*n);
        return s;
    }

private:
    std::string_view b_;
};

struct Reply {
    std::uint8_t type = 0;
    std::string body;  // after the type byte
};

// Bytes not yet taken as replies: perhaps part of one message, perhaps several in a row.
struct Inbox {
    std::string bytes;
    bool closed = false;
};

// Returning len tells libssh that everything was consumed. That includes stderr data, which is
// dropped here because it would break the packet framing if mixed in.
int on_data(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr, void* userdata) {
    if (!is_stderr) static_cast<Inbox*>(userdata)->bytes.append(static_cast<const char*>(data), len);
    return static_cast<int>(len);
}
void on_close(ssh_session, ssh_channel, void* userdata) { static_cast<Inbox*>(userdata)->closed = true; }


class SftpChannel {
public:
    explicit SftpChannel(SshSession::Impl& s) : s_(s) {
        callbacks_.userdata = &inbox_;
        callbacks_.channel_data_function = on_data;
        callbacks_.channel_close_function = on_close;
        // Stores the struct's size, by which libssh judges which callback fields are present;
        // without it the callbacks would be ignored.
        ssh_callbacks_init(&callbacks_);
    }

    // "" on success, else the cause.
    std::optional<std::string> open() {
        channel_.reset(ssh_channel_new(s_.session));
        if (!channel_.get()) return s_.library_error();
        auto rc = s_.again([&] { return ssh_channel_open_session(channel_.get()); });
        if (rc != std::variant<int, Wait>(SSH_OK)) return cause(rc);
        // Set before the subsystem is requested, so the server's first bytes already find the
        // inbox.
        ssh_set_channel_callbacks(channel_.get(), &callbacks_);
        return std::nullopt;
    }
    std::optional<std::string> subsystem() {
        auto rc = s_.again([&] { return ssh_channel_request_subsystem(channel_.get(), "sftp"); });
        if (rc != std::variant<int, Wait>(SSH_OK)) return cause(rc);
        return std::nullopt;
    }

    // Sends one packet whole, waiting for the window where it must.
    std::optional<std::string> send(std::string_view packet) {
        while (!packet.empty()) {
            if (inbox_.closed) return std::string("сервер закрыл канал SFTP");
            auto chunk = static_cast<uint32_t>(std::min<std::size_t>(packet.size(), 32 * 1024));
            int n = ssh_channel_write(channel_.get(), packet.data(), chunk);
            if (n == SSH_ERROR) return s_.library_error();
            packet.remove_prefix(static_cast<std::size_t>(n));
            // Zero means that the server's window is full. Pumping lets its window adjustment
            // arrive; the closed flag also ends the wait, and the next turn of the loop then
            // reports the closure.
            if (n == 0) {
                Wait w = s_.pump_until([&] { return ssh_channel_window_size(channel_.get()) > 0 || inbox_.closed; });
                if (w != Wait::ready) return s_.wait_failure(w);
            }
        }
        return std::nullopt;
    }

    // The next reply, waiting for it when none is complete yet.
    base::Result<Reply, std::string> receive() {
        std::optional<std::uint32_t> len;
        // The length is parsed again on each check. A reply announcing 5 is complete at 9 bytes. A
        // zero or oversized length ends the wait at once, since more data could not make it valid.
        Wait w = s_.pump_until([&] {
            if (inbox_.bytes.size() >= 4) {
                len = Reader(inbox_.bytes).u32();
                if (*len > max_reply || *len == 0) return true;
                return inbox_.bytes.size() >= 4 + std::size_t{*len};
            }
            return inbox_.closed;
        });
        if (w != Wait::ready) return base::Err{s_.wait_failure(w)};
        // A finished wait without a length means the channel closed with fewer than four bytes
        // buffered.
        if (!len) return base::Err{std::string("сервер закрыл канал SFTP")};
        if (*len > max_reply || *len == 0) return base::Err{fmt::format("ответ SFTP неверной длины {}", *len)};
        Reply r;
        r.type = static_cast<std::uint8_t>(inbox_.bytes[4]);
        // The announced length includes the type byte at offset 4, so the body starts at 5 and is
        // one byte shorter. Only this message is erased; replies behind it stay for the next call.
        r.body = inbox_.bytes.substr(5, *len - 1);
        inbox_.bytes.erase(0, 4 + std::size_t{*len});
        return r;
    }

    // Ids start at 1 and are never shared between the requests of one upload, which is what lets
    // replies be matched.
    std::uint32_t next_id() { return id_++; }

private:
    std::string cause(const std::variant<int, Wait>& r) {
        return std::holds_alternative<Wait>(r) ? s_.wait_failure(std::get<Wait>(r)) : s_.library_error();
    }

    SshSession::Impl& s_;
    Inbox inbox_;
    ssh_channel_callbacks_struct callbacks_{};
    // Declared after inbox_ and callbacks_ so that it is destroyed before them: libssh holds their
    // addresses while the channel exists.
    ChannelGuard channel_{nullptr, &callbacks_};
    std::uint32_t id_ = 1;
};

// The status of a reply to request id: "" for success, else the server's message.
base::Result<void, std::string> expect_status(const Reply& r, std::uint32_t id) {
    Reader in(r.body);
    if (r.type != fxp_status) return base::Err{fmt::format("неожиданный ответ SFTP {}", r.type)};
    auto got_id = in.u32();
    auto code = in.u32();
    if (!got_id || !code || *got_id != id) return base::Err{std::string("ответ SFTP не на тот запрос")};
    if (*code == fx_ok) return {};
    // The text is optional here; when it is missing or empty the numeric code is reported.
    auto message = in.string();
    if (message && !message->empty()) return base::Err{std::string(*message)};
    return base::Err{fmt::format("SFTP-код {}", *code)};
}

}  // namespace

base::Result<void, ErrorChain> sftp_upload(SshSession& session, const std::string& remote_path,
                                           std::span<const std::uint8_t> bytes) {
    detail::route_libssh_log();
    auto& s = session.impl();
    auto fail = [](std::string cause, std::string stage) {
        return base::Err{ErrorChain(std::move(cause)).context(std::move(stage))};
    };
    if (s.ended) return fail("SSH-сессия уже завершена", "SFTP: открытие канала");

    SftpChannel ch(s);
    if (auto e = ch.open()) return fail(*e, "SFTP: открытие канала");
    if (auto e = ch.subsystem()) return fail(*e, "SFTP: подсистема недоступна");

    // The init message carries the protocol version where later requests carry an id, so no id is
    // drawn and the reply is checked by its type.
    Packet init(fxp_init);
    if (auto e = ch.send(init.u32(3).done())) return fail(*e, "SFTP: рукопожатие");
    auto version = ch.receive();
    if (!version) return fail(std::move(version).error(), "SFTP: рукопожатие");
    if (version->type != fxp_version) return fail("сервер ответил не версией протокола", "SFTP: рукопожатие");

    const std::string create_stage = "SFTP: создание " + remote_path;
    std::uint32_t open_id = ch.next_id();
    Packet open(fxp_open);
    // The final 0 is the attribute mask: no attributes follow, and the server chooses the file
    // mode.
    open.u32(open_id).string(remote_path).u32(fxf_write | fxf_creat | fxf_trunc).u32(0);
    if (auto e = ch.send(open.done())) return fail(*e, create_stage);
    auto opened = ch.receive();
    if (!opened) return fail(std::move(opened).error(), create_stage);
    std::string handle;
    if (opened->type == fxp_handle) {
        Reader in(opened->body);
        auto id = in.u32();
        auto h = in.string();
        if (!id || *id != open_id || !h) return fail("ответ SFTP не на тот запрос", create_stage);
        // The handle is opaque: it is kept byte for byte and sent back in each write and in the
        // close.
        handle = *h;
    } else {
        // A success status is a failure too at this point, because without a handle there is
        // nothing to write to.
        auto st = expect_status(*opened, open_id);
        return fail(st ? std::string("сервер не выдал дескриптор файла") : std::move(st).error(), create_stage);
    }

    // Every block goes out as soon as there is room among the requests in flight; each reply
    // frees one place. The upload is written once every block is acknowledged.
    std::map<std::uint32_t, std::size_t> in_flight;
    // Counts bytes sent, not acknowledged. For 100000 bytes the blocks start at 0, 32768, 65536
    // and 98304, the last holding 1696 bytes, and all four leave before the first reply is read.
    // Empty input skips the loop and leaves an empty file.
    std::size_t offset = 0;
    while (offset < bytes.size() || !in_flight.empty()) {
        while (offset < bytes.size() && in_flight.size() < writes_in_flight) {
            std::size_t n = std::min(write_block, bytes.size() - offset);
            std::uint32_t id = ch.next_id();
            Packet w(fxp_write);
            w.u32(id).string(handle).u64(offset).string(
                std::string_view(reinterpret_cast<const char*>(bytes.data()) + offset, n));
            if (auto e = ch.send(w.done())) return fail(*e, "SFTP: запись");
            in_flight.emplace(id, n);
            offset += n;
        }
        auto reply = ch.receive();
        if (!reply) return fail(std::move(reply).error(), "SFTP: запись");
        Reader in(reply->body);
        auto id = in.u32();
        // Servers may answer out of order, so a reply is matched by id and not by position. An
        // unknown id, or a second answer to one already erased, ends the upload.
        if (!id || !in_flight.count(*id)) return fail("ответ SFTP не на тот запрос", "SFTP: запись");
        if (auto st = expect_status(*reply, *id); !st) return fail(std::move(st).error(), "SFTP: запись");
        in_flight.erase(*id);
    }

    // Nothing is buffered on this side once every write is acknowledged; the connection must
    // still be there for the close.
    if (s.ended || !ssh_is_connected(s.session)) return fail(s.library_error(), "SFTP: flush");

    std::uint32_t close_id = ch.next_id();
    Packet close(fxp_close);
    // A server may report a late write error only at close, so success is returned only after this
    // status.
    if (auto e = ch.send(close.u32(close_id).string(handle).done())) return fail(*e, "SFTP: закрытие");
    auto closed = ch.receive();
    if (!closed) return fail(std::move(closed).error(), "SFTP: закрытие");
    if (auto st = expect_status(*closed, close_id); !st) return fail(std::move(st).error(), "SFTP: закрытие");
    return {};
}

}  // namespace zorvan::installer
