#pragma once
// The failure of a reading: one English message, and, when the record was read from JSON text,
// the line and column at which the reader stood.
#include <cstddef>
#include <exception>
#include <string>

namespace zorvan::records::json {

struct ReadError {
    std::string message;
    bool has_position = false;
    std::size_t line = 0;
    std::size_t column = 0;

    // "{message} at line {line} column {column}", or the message alone without a position.
    std::string text() const;
};

// Thrown inside the readers only; the entry points of json.h catch it and return a ReadError.
// Custom readers report their own failures through the fail() functions of their source, which
// throw this.
class ReadFailure : public std::exception {
public:
    explicit ReadFailure(ReadError e) : error_(std::move(e)) {}
    const char* what() const noexcept override { return error_.message.c_str(); }
    ReadError& error() { return error_; }

private:
    ReadError error_;
};

}  // namespace zorvan::records::json
