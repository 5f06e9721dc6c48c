/*
 * Checks the replies about background jobs: the job list, the id of a newly created job and the
 * ticket of a report. Replies are read into records and written back, and the tables compare that
 * written form or the exact error text. The job list carries most of the rules, because its
 * records mix required fields, nullable fields written as null, and optional fields left out
 * altogether. It also holds free-form JSON in stage_params and a nested refusal record, each with
 * its own treatment of keys. The two small replies mainly pin the integer ranges of their ids.
 */
#include <gtest/gtest.h>

#include "records/daemon/jobs.h"
#include "records/tests/status_b_support.h"

namespace zorvan::records {
namespace {

using test::expect_reply_forms;
using test::fixture;
using test::reply_form;

// The fixtures are compared as whole texts, so key order, number spelling and omitted fields all
// count; a change to any of them in the writer needs a matching change in the reply fixture.
TEST(JobsReply, RunningSweepAndFailedCalculation) {
    // A running sweep with its stage and holdout values, and a failed calculation whose refusal
    // carries params; unknown keys are dropped, stage_params come back in key order.
    EXPECT_EQ(reply_form<JobsResponse>(fixture("jobs.json")), fixture("jobs.reply.json"));

    // Looks into the record after the text comparison, because a value could be written back
    // correctly and still be stored in a form that callers cannot use.
    auto read = jobs_response_from_reader(fixture("jobs.json"));
    ASSERT_TRUE(read.ok());
    // Stops the test unless there are exactly two jobs, as both are indexed below.
    ASSERT_EQ(read->jobs.size(), 2u);
    // stage_params is an optional map of JSON values, so a number stays a number and can be
    // compared with 18432 directly.
    EXPECT_EQ(read->jobs[0].stage_params->at("total"), 18432);
    // params_json is a string that contains JSON text, not a nested object. Its first character is
    // the brace itself, which shows that the outer quotes and escapes were removed on reading.
    EXPECT_EQ(read->jobs[0].params_json.front(), '{');
    // Must hold before the refusal is dereferenced below; a job that has not been refused has no
    // value here.
    ASSERT_TRUE(read->jobs[1].refusal.has_value());
    EXPECT_EQ(read->jobs[1].refusal->code, "history_missing");
    // The refusal's params are a map keyed by name, so they can be looked up without knowing their
    // order in the reply.
    EXPECT_EQ(read->jobs[1].refusal->params.at("symbol"), "ETHUSDT");
}

// A list is read as a whole: when the second job is just `{"id":2}`, the reply fails with its
// absent `kind` and the valid first job is not returned. Kind and status are plain strings, so
// values such as "backtest_v2" and "paused" pass through unchanged. Progress is any number, 40 as
// well as 0, and is written as a floating value. Times may be negative, but must be whole and fit
// an i64; 9223372036854775808 is one too large.
TEST(JobsReply, FieldsFormsAndFailures) {
    // A job has 20 array positions, of which the last two may be cut off: 18 elements are read, 17
    // are not. The five-element job reports length 7 because stage_code and stage_params at 5 and
    // 6 have defaults and created_ms at 7 does not. An empty stage_params object is kept, while
    // null makes the field vanish. Inside it keys are sorted at every depth and a repeated key
    // takes the later value, so total 5 then 7 gives 7; a repeated field of the job itself is an
    // error. In `["c","m"]` the "m" lands on the refusal's params, which must be a map.
    expect_reply_forms<JobsResponse>(
        {
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}"}]})",
             R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0.0,"stage":"","created_ms":5,"started_ms":null,"finished_ms":null,"error":null,"params_json":"{}","rows":null,"best_return_pct":null,"best_oos_return_pct":null,"from_ms":null,"to_ms":null,"insample_to_ms":null,"data_from_ms":null}],"has_more":false})"},
            {R"({"jobs":[[1,"calc","queued",0,"",null,null,5,null,null,null,null,"{}",null,null,null,null,null]]})",
             R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0.0,"stage":"","created_ms":5,"started_ms":null,"finished_ms":null,"error":null,"params_json":"{}","rows":null,"best_return_pct":null,"best_oos_return_pct":null,"from_ms":null,"to_ms":null,"insample_to_ms":null,"data_from_ms":null}],"has_more":false})"},
            {R"([[[1,"calc","queued",0,"",null,null,5,null,null,null,null,"{}",null,null,null,null,null]],true])",
             R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0.0,"stage":"","created_ms":5,"started_ms":null,"finished_ms":null,"error":null,"params_json":"{}","rows":null,"best_return_pct":null,"best_oos_return_pct":null,"from_ms":null,"to_ms":null,"insample_to_ms":null,"data_from_ms":null}],"has_more":true})"},
            {R"({"jobs":[[1,"calc","queued",0,""]]})",
             "invalid length 7, expected struct JobView with 20 elements at line 1 column 33"},
            {R"({"jobs":[[1,"calc","queued",0,"",null,null,5,null,null,null,null,"{}",null,null,null,null]]})",
             "invalid length 17, expected struct JobView with 20 elements at line 1 column 90"},
            {R"({"jobs":[{"id":1,"progress":0,"stage":"","created_ms":5,"params_json":"{}","kind":"backtest_v2","status":"paused"}]})",
             R"({"jobs":[{"id":1,"kind":"backtest_v2","status":"paused","progress":0.0,"stage":"","created_ms":5,"started_ms":null,"finished_ms":null,"error":null,"params_json":"{}","rows":null,"best_return_pct":null,"best_oos_return_pct":null,"from_ms":null,"to_ms":null,"insample_to_ms":null,"data_from_ms":null}],"has_more":false})"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","stage_code":null,"stage_params":null,"refusal":null}]})",
             R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0.0,"stage":"","created_ms":5,"started_ms":null,"finished_ms":null,"error":null,"params_json":"{}","rows":null,"best_return_pct":null,"best_oos_return_pct":null,"from_ms":null,"to_ms":null,"insample_to_ms":null,"data_from_ms":null}],"has_more":false})"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","stage_params":{}}]})",
             R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0.0,"stage":"","stage_params":{},"created_ms":5,"started_ms":null,"finished_ms":null,"error":null,"params_json":"{}","rows":null,"best_return_pct":null,"best_oos_return_pct":null,"from_ms":null,"to_ms":null,"insample_to_ms":null,"data_from_ms":null}],"has_more":false})"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","stage_code":"sweeping","stage_params":{"total":5,"done":2,"total":7}}]})",
             R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0.0,"stage":"","stage_code":"sweeping","stage_params":{"done":2,"total":7},"created_ms":5,"started_ms":null,"finished_ms":null,"error":null,"params_json":"{}","rows":null,"best_return_pct":null,"best_oos_return_pct":null,"from_ms":null,"to_ms":null,"insample_to_ms":null,"data_from_ms":null}],"has_more":false})"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","stage_params":{"z":[1,2.5,{"b":null,"a":"x"}],"a":true}}]})",
             R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0.0,"stage":"","stage_params":{"a":true,"z":[1,2.5,{"a":"x","b":null}]},"created_ms":5,"started_ms":null,"finished_ms":null,"error":null,"params_json":"{}","rows":null,"best_return_pct":null,"best_oos_return_pct":null,"from_ms":null,"to_ms":null,"insample_to_ms":null,"data_from_ms":null}],"has_more":false})"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","refusal":{"code":"job_failed","message":"нет данных"}}]})",
             R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0.0,"stage":"","created_ms":5,"started_ms":null,"finished_ms":null,"error":null,"refusal":{"code":"job_failed","message":"нет данных"},"params_json":"{}","rows":null,"best_return_pct":null,"best_oos_return_pct":null,"from_ms":null,"to_ms":null,"insample_to_ms":null,"data_from_ms":null}],"has_more":false})"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","refusal":["job_failed",{"symbol":"BTCUSDT"},"m"]}]})", R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0.0,"stage":"","created_ms":5,"started_ms":null,"finished_ms":null,"error":null,"refusal":{"code":"job_failed","params":{"symbol":"BTCUSDT"},"message":"m"},"params_json":"{}","rows":null,"best_return_pct":null,"best_oos_return_pct":null,"from_ms":null,"to_ms":null,"insample_to_ms":null,"data_from_ms":null}],"has_more":false})"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","stage_params":[]}]})",
             "invalid type: sequence, expected a map at line 1 column 122"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","stage_params":"x"}]})",
             "invalid type: string \"x\", expected a map at line 1 column 125"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","refusal":{"code":"c","params":null,"message":"m"}}]})",
             "invalid type: null, expected a map at line 1 column 142"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","refusal":["c","m"]}]})",
             "invalid type: string \"m\", expected a map at line 1 column 125"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","rows":12.0}]})",
             "invalid type: floating point `12.0`, expected i64 at line 1 column 118"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","rows":null,"started_ms":-5}]})",
             R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0.0,"stage":"","created_ms":5,"started_ms":-5,"finished_ms":null,"error":null,"params_json":"{}","rows":null,"best_return_pct":null,"best_oos_return_pct":null,"from_ms":null,"to_ms":null,"insample_to_ms":null,"data_from_ms":null}],"has_more":false})"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","to_ms":9223372036854775808}]})",
             "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 134"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":null,"stage":"","created_ms":5,"params_json":"{}"}]})",
             "invalid type: null, expected f64 at line 1 column 64"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":40,"stage":"","created_ms":5,"params_json":"{}"}]})",
             R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":40.0,"stage":"","created_ms":5,"started_ms":null,"finished_ms":null,"error":null,"params_json":"{}","rows":null,"best_return_pct":null,"best_oos_return_pct":null,"from_ms":null,"to_ms":null,"insample_to_ms":null,"data_from_ms":null}],"has_more":false})"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":{}}]})",
             "invalid type: map, expected a string at line 1 column 102"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5}]})",
             "missing field `params_json` at line 1 column 88"},
            {R"({"jobs":[{"id":1,"status":"queued","progress":0,"stage":"","params_json":"{}"}]})",
             "missing field `kind` at line 1 column 78"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}","id":2}]})",
             "duplicate field `id` at line 1 column 111"},
            {R"({"jobs":[],"has_more":null})",
             "invalid type: null, expected a boolean at line 1 column 26"},
            {R"({"has_more":true})", "missing field `jobs` at line 1 column 17"},
            {R"({"jobs":null})", "invalid type: null, expected a sequence at line 1 column 12"},
            {R"({"jobs":[]})", R"({"jobs":[],"has_more":false})"},
            {R"([[]])", R"({"jobs":[],"has_more":false})"},
            {R"({"jobs":[{"id":1,"kind":"calc","status":"queued","progress":0,"stage":"","created_ms":5,"params_json":"{}"},{"id":2}]})",
             "missing field `kind` at line 1 column 116"},
        });
}

// The id is a signed integer, so -3 is read and written unchanged, but it must be a JSON number:
// the string "17" is not converted. The extra `queued` key is ignored and does not appear in the
// output.
TEST(JobCreatedReply, NewJobId) {
    expect_reply_forms<JobCreated>({
        {R"({"id":17})", R"({"id":17})"},
        {R"([17])", R"({"id":17})"},
        {R"({"id":-3,"queued":true})", R"({"id":-3})"},
        {R"([])", "invalid length 0, expected struct JobCreated with 1 element at line 1 column 2"},
        {R"({})", "missing field `id` at line 1 column 2"},
        {R"({"id":"17"})", "invalid type: string \"17\", expected i64 at line 1 column 10"},
    });
}

// Unlike a job id, a report id is unsigned: -5 is out of range, and 0 is an ordinary value that
// does not mean absence.
TEST(ReportTicketReply, ReportId) {
    // 18446744073709551615 is 2^64 - 1, the largest u64. It has to come back digit for digit,
    // which would fail if the number passed through a signed integer or a double on the way. For
    // the same reason 1.0 is refused and not rounded to 1.
    expect_reply_forms<ReportTicket>({
        {R"({"report_id":18446744073709551615})", R"({"report_id":18446744073709551615})"},
        {R"([0])", R"({"report_id":0})"},
        {R"({"report_id":-5})", "invalid value: integer `-5`, expected u64 at line 1 column 15"},
        {R"({"report_id":1.0})",
         "invalid type: floating point `1.0`, expected u64 at line 1 column 16"},
        {R"([])",
         "invalid length 0, expected struct ReportTicket with 1 element at line 1 column 2"},
    });
}

}  // namespace
}  // namespace zorvan::records
