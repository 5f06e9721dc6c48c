#include <gtest/gtest.h>

#include <string>

#include "records/daemon/diagnostics.h"
#include "records/daemon/jobs.h"
#include "records/daemon/sweep_page.h"
#include "records/errors/error_body.h"
#include "records/errors/error_chain.h"
#include "records/tests/status_b_support.h"

namespace zorvan::records {
namespace {

// What the daemon client makes of a 2xx reply that does not read: the reading failure as the
// innermost link under the HTTP layer's decode error and the client's own context.
std::string transport_text(const json::ReadError& e) {
    return ErrorChain(e.text())
        .context("error decoding response body")
        .context("не удалось разобрать ответ демона")
        .joined(": ");
}

TEST(ReplyFailure, BadRefusalDeepInAJobListFailsTheWholeReply) {
    std::string body = test::fixture("jobs.json");
    // The failed job's refusal loses its message: that job, and with it the list, fails.
    const std::string cut = R"(,"message":"no candle history")";
    body.erase(body.find(cut), cut.size());
    auto read = jobs_response_from_reader(body);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(transport_text(read.error()),
              "не удалось разобрать ответ демона: error decoding response body: missing field "
              "`message` at line 10 column 83");

    Refusal r = refusal_with_detail(ErrorCode::Transport, transport_text(read.error()));
    ErrorBody reply = std::move(r).into_body();
    EXPECT_EQ(reply.code, "transport");
    EXPECT_EQ(reply.message, transport_text(read.error()));
    EXPECT_EQ(reply.params.at("detail"), transport_text(read.error()));
}

TEST(ReplyFailure, BadRowOfAPageLeavesNoPartialPage) {
    std::string body = test::fixture("sweep_page.json");
    body.replace(body.find(R"("orders":12)"), 11, R"("orders":-12)");
    auto read = sweep_page_from_reader(body);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().text(),
              "invalid value: integer `-12`, expected u32 at line 15 column 14");
}

TEST(ReplyFailure, WholeReplyRules) {
    // Trailing bytes, a byte-order mark, an empty body and a body cut short, on one record.
    test::expect_reply_forms<LogsResponse>({
        {"{\"lines\":[]}\n", R"({"lines":[]})"},
        {R"({"lines":[]}x)", "trailing characters at line 1 column 13"},
        {R"({"lines":[]},)", "trailing characters at line 1 column 13"},
        {"\xEF\xBB\xBF{\"lines\":[]}", "expected value at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\n", "EOF while parsing a value at line 2 column 0"},
        {R"({"lines":[{"ts_ms":1,)", "EOF while parsing a value at line 1 column 21"},
        {R"({"lines":[],"lines":[]})", "duplicate field `lines` at line 1 column 19"},
    });
}

}  // namespace
}  // namespace zorvan::records
