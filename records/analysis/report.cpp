#include "records/analysis/report.h"

#include "records/analysis/report_tables.h"

namespace zorvan::records::json {

#define ZORVAN_ANALYSIS_CODEC_DEFINE(T)                                                     \
    void Codec<T>::read(TextReader& r, T& out) { RecordTable<T>::read(r, out); }             \
    template <>                                                                             \
    void Codec<T>::read_tree<ContentTree>(const Content& n, T& out) {                       \
        RecordTable<T>::read_tree<ContentTree>(n, out);                                     \
    }                                                                                       \
    template <>                                                                             \
    void Codec<T>::read_tree<ValueTree>(const nlohmann::json& n, T& out) {                  \
        RecordTable<T>::read_tree<ValueTree>(n, out);                                       \
    }                                                                                       \
    void Codec<T>::write(Writer& w, const T& v) {                                           \
        w.begin_object();                                                                   \
        RecordTable<T>::write_members(w, v);                                                \
        w.end_object();                                                                     \
    }

ZORVAN_ANALYSIS_CODEC_DEFINE(records::SweepRow)
ZORVAN_ANALYSIS_CODEC_DEFINE(records::Metrics)
ZORVAN_ANALYSIS_CODEC_DEFINE(records::ReportPayload)

}  // namespace zorvan::records::json
