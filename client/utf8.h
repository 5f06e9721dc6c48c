#pragma once
// The UTF-8 helpers live in the base library; the client names them in its own namespace.

#include "base/utf8.h"

namespace zorvan::client {

using base::is_all_white_space;
using base::utf8_lossy;

}  // namespace zorvan::client
