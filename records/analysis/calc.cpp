/*
 * Turns reply text into a calculation outcome and back, each way through a single call to the json
 * layer.
 */
#include "records/analysis/calc.h"

#include "records/analysis/calc_tables.h"

namespace zorvan::records {

Result<CalcOutcome, json::ReadError> calc_outcome_from_reader(std::string_view body) {
    return json::read_text<CalcOutcome>(body);
}

std::string ipc_json_calc_outcome(const CalcOutcome& outcome) {
    json::Writer w;
    // A starting size only: a longer outcome makes the buffer grow.
    w.buffer().reserve(128);
    json::write(w, outcome);
    return w.take();
}

std::string serialize_calc_refusal(const CalcRefusal& refusal) {
    return json::write_compact(refusal);
}

}  // namespace zorvan::records
