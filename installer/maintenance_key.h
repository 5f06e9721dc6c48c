#pragma once
// The client's own SSH key, with which it logs in to the server as root for updates and removal.
// The private text is a secret made at run time: never log it, show it, or put it in an error.

#include <string>

#include "base/result.h"
#include "records/errors/error_chain.h"

namespace zorvan::installer {

inline constexpr const char* maintenance_key_comment = "vokla-zorvan-wizard";

struct MaintenanceKey {
    // OpenSSH private-key format, unencrypted, LF line ends, empty key comment.
    std::string private_openssh;
    // "ssh-ed25519 <base64 blob> vokla-zorvan-wizard", one authorized_keys line.
    std::string public_line;
};

// A new Ed25519 key pair from 32 bytes of the system's random source.
base::Result<MaintenanceKey, records::ErrorChain> generate_maintenance_key();

// The public line of a stored private key.
base::Result<std::string, records::ErrorChain> load_maintenance_key(const std::string& private_openssh);

}  // namespace zorvan::installer
