#pragma once
// The account service's strategy lab with state, behind the account stand-in's bearer check: a
// setting saved from the results is listed, its stored report opens, and a share gets a code.
// Every reply is written by the records writers the client reads them with.

#include "tests/support/cabinet_stand_in.h"

namespace zorvan::test {

// Installs the lab's endpoints on `cabinet`; the state lives as long as the stand-in keeps the
// handler.
void serve_account_lab(CabinetStandIn& cabinet);

}  // namespace zorvan::test
