#pragma once
// Where the elements of a JSON array of objects stand, found from its brackets, quotes and
// backslashes alone, without reading the elements: so that a long list can be read in parts side
// by side. The bounds are those of well-formed text; a reader that starts at them must still
// check that each element it reads ends where its bound says.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvan::records::json {

// An element's text: from its opening brace to just past its closing one.
struct ElementSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The elements of the array whose opening bracket stands at `open`, and `close`, where its
// closing bracket stands. False where the array is not a list of objects with only white space
// and single commas between them, or where its brackets do not close.
bool find_object_elements(std::string_view text, std::size_t open, std::vector<ElementSpan>& out,
                          std::size_t& close);

}  // namespace zorvan::records::json
