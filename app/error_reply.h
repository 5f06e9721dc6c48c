#pragma once
// The error reply of a failed command: the classification of its error chain.
#include "records/errors/error_body.h"
#include "records/errors/error_chain.h"
#include "records/errors/typed_errors.h"

namespace zorvan::app {

// Walks the chain outermost first; the first link of a known type decides the reply
// (LoginRequired, SessionExpired, StreamNotConnected, PairingCodeInvalid, HostKeyChanged,
// Refusal, PreflightRefused, CabinetError, DeviceLoginError). With none: client_internal, the
// display texts joined by ": " as message and "detail".
records::ErrorBody refusal_from_error(records::ErrorChain chain);

// The install and update commands: as refusal_from_error, except that a chain of no known type
// gives install_failed with the texts joined by " — ".
records::ErrorBody install_refusal_from_error(records::ErrorChain chain);

// share_open and share_create: an account-service Server error with status 404 as the failure's
// own error gives share_unsupported; otherwise refusal_from_error.
records::ErrorBody share_refusal_from_error(records::ErrorChain chain);

}  // namespace zorvan::app
