#pragma once
// Room for a large written text, taken once before writing. Growing a text of tens of megabytes
// by doubling copies it over and over into fresh memory, and every fresh 4 KiB page costs a
// fault on first touch; on a virtual machine the faults alone cap the writer near 100 MB/s, and
// far below that while the machine is busy.
#include <cstddef>
#include <string>

namespace zorvan::records::json {

// From this size a text's room is asked for in huge pages where the system offers them.
inline constexpr std::size_t kLargeTextBytes = std::size_t{4} << 20;

// Reserves at least `bytes` in `out`. Large room is asked for in huge pages where the system
// offers them, so that a text of megabytes written into fresh memory is backed by a handful of
// faults instead of thousands. A generous estimate costs address space only: pages never
// written are never backed.
void reserve_output(std::string& out, std::size_t bytes);

// Asks for huge pages for the room of a block from `data + used` to `data + room` (the whole huge
// pages inside it), where the system offers them; the advice is a hint and may be refused.
void advise_huge_pages(const void* data, std::size_t used, std::size_t room);

}  // namespace zorvan::records::json
