#pragma once
// The seam between the desktop shell (window, web view, message channel) and the application
// (command dispatcher, commands, state). The shell implements AppHandle and Reply; the
// application implements the dispatcher. Neither side knows the other's internals.

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvan::app {

// The answer channel of one command call. Exactly one of resolve/reject is called, once, from
// any thread; the shell hands the answer to the page on its own main thread.
class Reply {
public:
    virtual ~Reply() = default;
    // The command's JSON value.
    virtual void resolve(nlohmann::json value) = 0;
    // The command's value as compact JSON text written by its record writer, members in the
    // record's declared order. The default goes through resolve(), which keeps the value but
    // sorts object members by key; a shell that can pass the text on should.
    virtual void resolve_text(std::string json_text) {
        resolve(nlohmann::json::parse(json_text, nullptr, false));
    }
    // An argument failure as a plain JSON string (or any rejection as a value).
    virtual void reject(nlohmann::json value) = 0;
    // An error reply as compact JSON text written by the error body's writer: "code", "params"
    // when it holds any, then "message". The default goes through reject(), which keeps the
    // members but sorts them by key; a shell that can pass the text on should.
    virtual void reject_text(std::string json_text) {
        reject(nlohmann::json::parse(json_text, nullptr, false));
    }
};

// What commands may ask of the running shell. Every method is safe to call from any thread.
class AppHandle {
public:
    virtual ~AppHandle() = default;
    // Sends an event to every listener of the page ("share-link", "live://kline", ...).
    virtual void emit(std::string_view event, nlohmann::json payload) = 0;
    // The same with the payload already written as JSON text (members in the record's order).
    // The default goes through emit(), which keeps the value but sorts object members by key.
    virtual void emit_text(std::string_view event, std::string json_text) {
        emit(event, nlohmann::json::parse(json_text, nullptr, false));
    }
    // One event of a batch: its name and its payload as JSON text.
    struct EventText {
        std::string_view event;
        std::string_view json_text;
    };
    // Several events in order, each as emit_text would send it; the views last only for the
    // call. A shell that can hand them to its thread at once should. An event that fails to go
    // does not hold back the ones after it.
    virtual void emit_texts(std::span<const EventText> events) {
        for (const EventText& e : events) {
            try {
                emit_text(e.event, std::string(e.json_text));
            } catch (const std::exception&) {
            }
        }
    }
    // Restores, shows and focuses the window "main"; does nothing without one.
    virtual void focus_main_window() = 0;
    // Per-user folders; empty when the platform cannot name one.
    virtual std::optional<std::filesystem::path> data_dir() const = 0;
    virtual std::optional<std::filesystem::path> downloads_dir() const = 0;
    virtual std::optional<std::filesystem::path> home_dir() const = 0;
    // The folder the application's resources ship in (the program for the server); empty
    // when the shell cannot name one.
    virtual std::optional<std::filesystem::path> resource_dir() const { return std::nullopt; }
};

// One call of a named command as the shell hands it over.
struct Call {
    std::string name;
    // The arguments object. When the page sent raw bytes instead of JSON, `raw_bytes` is set
    // and `args` is null.
    nlohmann::json args = nlohmann::json::object();
    bool raw_bytes = false;
    std::shared_ptr<Reply> reply;
};

}  // namespace zorvan::app
