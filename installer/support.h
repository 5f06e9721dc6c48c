#pragma once
// Small stateless pieces that the installer's workflow, its commands and its SSH layer share:
// the daemon program's description, version order and the downgrade refusal, the random name
// of a staged upload, the program checksum, the reading of the KEY=VALUE reports that every
// server script prints, and the judgement of one script's result.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "installer/script_output.h"
#include "installer/version_compare.h"
#include "records/errors/error_body.h"
#include "records/errors/error_chain.h"

namespace zorvan::installer {

using records::ErrorChain;

// The daemon program to install: the whole file and its version (the client's own).
struct ServerProgram {
    std::vector<std::uint8_t> bytes;
    std::string version;
};

// Refuses (daemon_downgrade) when the installed daemon is newer than the one in this build.
base::Result<void, records::Refusal> check_no_downgrade(const std::optional<std::string>& installed,
                                                        std::string_view embedded);

// 16 lowercase hexadecimal digits from the system's random source.
std::string upload_temp_name();

// SHA-256 as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

using ReportMap = std::map<std::string, std::string>;

// Reads KEY=VALUE lines into the map: split at the first "=", both sides trimmed, a later key
// replacing an earlier one, lines without "=" skipped.
ReportMap& parse_key_values(std::string_view output, ReportMap& into);

// The first line that is not empty after trimming, trimmed.
std::optional<std::string> first_nonempty_line(std::string_view text);

// The step's standard output when the script exited with 0; otherwise the error
// "{label}: команда на сервере завершилась с кодом {status} — {detail}".
base::Result<std::string, ErrorChain> check_script_exit(const ScriptOutput& output,
                                                        std::string_view label);

// White space at both ends removed (the ASCII white space that shell and report lines carry).
std::string_view trim(std::string_view text);

}  // namespace zorvan::installer
