/*
 * Writes the preview as compact JSON through its own field list.
 */
#include "records/requests/grid_preview.h"

namespace zorvan::records::requests {

std::string write_grid_preview(const GridPreview& preview) {
    return json::write_compact(preview);
}

}  // namespace zorvan::records::requests
