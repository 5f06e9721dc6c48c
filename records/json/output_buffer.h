#pragma once
// Room for a large written text, taken once before writing. Growing a text of tens of megabytes
// by doubling copies it over and over into fresh memory, and every fresh 4 KiB page costs a
// fault on first touch; on a virtual machine the faults alone cap the writer near 100 MB/s.
#include <cstddef>
#include <string>

namespace zorvan::records::json {

// Reserves at least `bytes` in `out`. From the size the allocator maps on its own the room is asked for in huge pages
// where the system offers them, so the text is backed by a few hundred faults instead of
// thousands. A generous estimate costs address space only: pages never written are never backed.
void reserve_output(std::string& out, std::size_t bytes);

}  // namespace zorvan::records::json
