#pragma once
// The records layer speaks the base library's Result under its own namespace.
#include "base/result.h"

namespace zorvan::records {
using base::Err;
using base::Result;
}  // namespace zorvan::records
