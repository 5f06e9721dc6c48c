// Request records: command arguments as the web interface sends them, and the exact bodies
// the daemon and the account service receive.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/json/json.h"
#include "records/requests/access.h"
#include "records/requests/job_requests.h"
#include "records/requests/lab.h"
#include "records/requests/rows_query.h"

namespace zorvan::records {
namespace {

using nlohmann::json;

// Reads `args[key]` as T the way the dispatcher does and writes it back; "!" + the rejection
// text on failure, so a table can hold both outcomes.
template <class T>
std::string through(const std::string& arg_text, std::string_view command = "cmd") {
    json args = json::object();
    // json::parse throws on malformed text, so a case must hold valid JSON; what the tables test
    // is the step from parsed value to record. The key "request" is also the name that shows up in
    // the rejection texts.
    args["request"] = json::parse(arg_text);
    auto r = records::json::read_arg<T>(args, "request", command);
    if (!r) return "!" + r.error();
    // Writing the record back makes defaults, renamed keys and number types visible: 250 read into
    // a floating field comes out as 250.0, while an integer field keeps 0 as 0.
    return records::json::write_compact(*r);
}

// Each axis is given in its short form [min, max, step]. Only seven axes are present, so the same
// text also exercises the defaults of the others.
const std::string kAxes =
    R"({"rsi_period":[14,14,1],"rsi_entry":[30,30,1],"tp_pct":[1,1,1],"orders":[5,5,1],)"
    R"("coverage_pct":[10,10,1],"multiplier_pct":[0,0,1],"log_coef":[1,1,1]})";
// What kAxes becomes: every triple turns into an object with floating numbers, so [14,14,1] gives
// min 14.0, max 14.0 and step 1.0. The settings that kAxes leaves out are filled in, for example
// grid_shape as "offset" and power_coef as 0 to 0 with step 1.
const std::string kAxesOut =
    R"({"rsi_period":{"min":14.0,"max":14.0,"step":1.0},"rsi_entry":{"min":30.0,"max":30.0,"step":1.0},)"
    R"("tp_pct":{"min":1.0,"max":1.0,"step":1.0},"orders":{"min":5.0,"max":5.0,"step":1.0},)"
    R"("coverage_pct":{"min":10.0,"max":10.0,"step":1.0},"multiplier_pct":{"min":0.0,"max":0.0,"step":1.0},)"
    R"("log_coef":{"min":1.0,"max":1.0,"step":1.0},"grid_shape":"offset",)"
    R"("power_coef":{"min":0.0,"max":0.0,"step":1.0},"exit_mode":"fixed",)"
    R"("trail_activation_pct":{"min":0.0,"max":0.0,"step":1.0},)"
    R"("trail_distance_pct":{"min":0.0,"max":0.0,"step":1.0},"trail_linked":false,"exit_base":"average"})";

struct Case {
    const char* name;
    std::string in;
    std::string out;  // the body, or "!" and the rejection text
};

// f is a plain function pointer, so a lambda can be passed only if it captures nothing. A default
// argument does not travel through a pointer, which is why run has a default command of its own
// and hands it to f.
void run(const std::vector<Case>& cases, std::string (*f)(const std::string&, std::string_view),
         std::string_view command = "cmd") {
    // EXPECT_EQ lets the remaining cases run after a mismatch, and the case name tells which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(f(c.in, command), c.out) << c.name;
}

TEST(RequestRecords, CoinStartArgumentsBecomeTheNormalisedConfigBody) {
    // The start dialog's shape: keys in another order, the second name of margin, an enumeration
    // as a single-key object, an unknown key, a null entry, numbers without fraction.
    const std::string args =
        R"({"note":"x","symbol":"ETHUSDT","interval":"60","margin_usdt":250,"leverage":2,"rsi_period":0,)"
        R"("rsi_entry":0,"entry":null,"tp_pct":1.5,"adx_period":0,"adx_threshold":0,)"
        R"("grid_shape":{"power":null},"orders":6,"coverage_pct":12,"multiplier_pct":20,"log_coef":0,)"
        R"("power_coef":1.3,"reinvest_pct":40,"kestravel":null})";
    // The expected body has the record's own key order, not the input's. margin_usdt has become
    // margin, {"power":null} the plain text "power", and the missing strategy "zorvan". The
    // unknown keys note and kestravel are gone, and the null entry is left out, not written as
    // null.
    EXPECT_EQ(through<CoinConfig>(args),
              R"({"symbol":"ETHUSDT","interval":"60","strategy":"zorvan","margin":250.0,"leverage":2.0,)"
              R"("rsi_period":0,"rsi_entry":0.0,"tp_pct":1.5,"adx_period":0,"adx_threshold":0.0,)"
              R"("exit_mode":"fixed","trail_activation_pct":0.0,"trail_distance_pct":0.0,)"
              R"("exit_base":"average","orders":6,"coverage_pct":12.0,"multiplier_pct":20.0,)"
              R"("log_coef":0.0,"grid_shape":"power","power_coef":1.3,"reinvest":false,"reinvest_pct":40})");
}

TEST(RequestRecords, CalcJobRequest) {
    // Left without its closing bracket so that a case can end it or add more elements. It holds
    // the first six fields in declared order: symbol, interval, from_ms, to_ms, margin,
    // max_orders.
    const std::string head = R"(["BTCUSDT","15",1000,2000,1000,24)";
    // In the array form only trailing fields may be missing: six elements are enough, five are
    // not, and the rejection then names the full count of eight. Null for entry counts as absent.
    // Integers are checked by kind and by range, so 1.5 is refused for from_ms and 4294967296, one
    // above the u32 maximum, for max_orders, while -1 is a valid from_ms.
    run({
            {"web form, entry left out", R"({"symbol":"BTCUSDT","interval":"15","margin":1000,"max_orders":24,)"
                                         R"("min_gap_pct":0.3,"from_ms":-1,"to_ms":2000})",
             R"({"symbol":"BTCUSDT","interval":"15","from_ms":-1,"to_ms":2000,"margin":1000.0,)"
             R"("max_orders":24,"min_gap_pct":0.3})"},
            {"array of 6 takes the defaults", head + "]",
             R"({"symbol":"BTCUSDT","interval":"15","from_ms":1000,"to_ms":2000,"margin":1000.0,)"
             R"("max_orders":24,"min_gap_pct":0.0})"},
            {"array of 5", R"(["BTCUSDT","15",1000,2000,1000])",
             "!invalid args `request` for command `cmd`: invalid length 5, expected struct CalcJobRequest "
             "with 8 elements"},
            {"array of 9", head + ",0,null,1]",
             "!invalid args `request` for command `cmd`: invalid length 9, expected fewer elements in array"},
            {"from_ms 1.5", R"({"symbol":"A","interval":"15","from_ms":1.5,"to_ms":2,"margin":1,"max_orders":2})",
             "!invalid args `request` for command `cmd`: invalid type: floating point `1.5`, expected i64"},
            {"max_orders 2^32", R"({"symbol":"A","interval":"15","from_ms":1,"to_ms":2,"margin":1,)"
                                R"("max_orders":4294967296})",
             "!invalid args `request` for command `cmd`: invalid value: integer `4294967296`, expected u32"},
            {"margin_usdt is no key here", R"({"symbol":"A","interval":"15","from_ms":1,"to_ms":2,)"
                                           R"("margin_usdt":1,"max_orders":2})",
             "!invalid args `request` for command `cmd`: missing field `margin`"},
            {"entry null is left out", head + R"(,0.3,null])",
             R"({"symbol":"BTCUSDT","interval":"15","from_ms":1000,"to_ms":2000,"margin":1000.0,)"
             R"("max_orders":24,"min_gap_pct":0.3})"},
            {"entry last when present", head + R"(,0,[{"kind":"rsi","period":14,"entry_below":30}]])",
             R"({"symbol":"BTCUSDT","interval":"15","from_ms":1000,"to_ms":2000,"margin":1000.0,)"
             R"("max_orders":24,"min_gap_pct":0.0,"entry":{"rsi":{"period":14,"entry_below":30.0}}})"},
            {"a string", R"("x")",
             "!invalid args `request` for command `cmd`: invalid type: string \"x\", expected struct CalcJobRequest"},
        },
        through<CalcJobRequest>);
}

TEST(RequestRecords, SweepRequests) {
    // An object without its closing brace, and without a margin, so that each case can supply
    // margin under either of its names, or both.
    const std::string base = R"({"symbol":"BTCUSDT","interval":"15","from_ms":1,"to_ms":2,"axes":)" + kAxes +
                             R"(,"adx_period":0,"adx_threshold":0,"leverage":1,"min_trade_days":2.5)";
    // The start of the body shared by the accepted cases. It ends after reinvest, because
    // reinvest_pct and what follows differ between them. The margin of 100.0 is fixed here, so
    // accepted cases must pass 100.
    const std::string out_head = R"({"symbol":"BTCUSDT","interval":"15","from_ms":1,"to_ms":2,"axes":)" + kAxesOut +
                                 R"(,"adx_period":0,"adx_threshold":0.0,"margin":100.0,"leverage":1.0,)"
                                 R"("min_trade_days":2.5,"min_gap_pct":0.0,"oos_pct":0.0,"reinvest":false,)";
    // margin and margin_usdt fill the same field, so giving both is a duplicate even though the
    // keys differ. Nested records take the array form too: the tier [null,0.01] becomes up_to
    // null, rate 0.01 and deduction 0.0. A null deposit counts as absent, but a null tiers is
    // refused, since a list is required there. reinvest_pct is a u8, so 256 is one too many.
    run({
            {"web form with its extra keys; margin_usdt comes out as margin",
             base + R"(,"margin_usdt":100,"filters":[1],"lastAxes":{"a":1},"deposit":null})",
             out_head + R"("reinvest_pct":100,"mmr_fallback":false,"row_rules":0})"},
            {"both margin keys", base + R"(,"margin":1,"margin_usdt":100})",
             "!invalid args `request` for command `cmd`: duplicate field `margin`"},
            {"reinvest_pct 256", base + R"(,"margin":100,"reinvest_pct":256})",
             "!invalid args `request` for command `cmd`: invalid value: integer `256`, expected u8"},
            {"tables and fallbacks",
             base + R"(,"margin":100,"reinvest_pct":50,"deposit":500,"mmr":{"tiers":[[null,0.01]]},)"
                    R"("mmr_fallback":true,"lot":[0.001,0.001],"lot_fallback":true,"row_rules":4})",
             out_head + R"("reinvest_pct":50,"deposit":500.0,"mmr":{"tiers":[{"up_to":null,"rate":0.01,)"
                        R"("deduction":0.0}],"close_fee":0.0},"mmr_fallback":true,)"
                        R"("lot":{"qty_step":0.001,"min_qty":0.001},"lot_fallback":true,"row_rules":4})"},
            {"tiers null", base + R"(,"margin":1,"mmr":{"tiers":null}})",
             "!invalid args `request` for command `cmd`: invalid type: null, expected a sequence"},
            {"mmr without tiers", base + R"(,"margin":1,"mmr":{"close_fee":0.1}})",
             "!invalid args `request` for command `cmd`: missing field `tiers`"},
            {"mmr a string", base + R"(,"margin":1,"mmr":"x"})",
             "!invalid args `request` for command `cmd`: invalid type: string \"x\", expected struct MmrTable"},
            {"tier without rate", base + R"(,"margin":1,"mmr":{"tiers":[{"up_to":1,"deduction":2}]}})",
             "!invalid args `request` for command `cmd`: missing field `rate`"},
            {"lot with only min_qty", base + R"(,"margin":1,"lot":{"min_qty":1}})",
             "!invalid args `request` for command `cmd`: missing field `qty_step`"},
            {"array of 10 takes ten defaults",
             R"(["BTCUSDT","15",1,2,)" + kAxes + R"(,0,0,100,1,2.5])",
             out_head + R"("reinvest_pct":100,"mmr_fallback":false,"row_rules":0})"},
        },
        through<SweepRequest>);

    // Three axes only; the lists sides, candle_types, line_types and target_sets come out empty,
    // and first_entry as "any_signal".
    const std::string kaxes = R"({"sma_period":[20,20,1],"band_pct":[1,1,1],"stop_pct":[0,0,1]})";
    // For this record margin_usdt is just an unknown key: the 5 is ignored and margin stays 50,
    // where SweepRequest would report a duplicate. The array case stops after margin, the sixth
    // element, which is too short for the positional form.
    run({
            {"second strategy: no margin_usdt, holdout kept",
             R"({"symbol":"ETHUSDT","interval":"D","from_ms":1,"to_ms":2,"axes":)" + kaxes +
                 R"(,"margin_usdt":5,"margin":50,"leverage":3,"deposit":80,"oos_pct":30})",
             R"({"symbol":"ETHUSDT","interval":"D","from_ms":1,"to_ms":2,"axes":{"sma_period":{"min":20.0,)"
             R"("max":20.0,"step":1.0},"band_pct":{"min":1.0,"max":1.0,"step":1.0},"stop_pct":{"min":0.0,)"
             R"("max":0.0,"step":1.0},"sides":[],"candle_types":[],"line_types":[],"target_sets":[],)"
             R"("first_entry":"any_signal"},"margin":50.0,"leverage":3.0,"oos_pct":30.0,"deposit":80.0,)"
             R"("mmr_fallback":false,"row_rules":0})"},
            {"array of 6", R"(["A","D",1,2,)" + kaxes + R"(,5])",
             "!invalid args `request` for command `cmd`: invalid length 6, expected struct "
             "KestravelSweepRequest with 14 elements"},
        },
        through<KestravelSweepRequest>);
}

TEST(RequestRecords, ReportRequestLeavesAnAbsentDepositOut) {
    // The config in array form, with 20 elements up to log_coef. Its two nulls stand for optional
    // fields and have no key in the output.
    const std::string cfg =
        R"(["BTCUSDT","15","zorvan",null,100,3,14,30,null,1,0,0,"fixed",0,0,"average",5,10,50,1.1])";
    // The four fields after log_coef are not in the array and take their defaults: grid_shape
    // "offset", power_coef 0.0, reinvest false and reinvest_pct 100.
    const std::string cfg_out =
        R"({"symbol":"BTCUSDT","interval":"15","strategy":"zorvan","margin":100.0,"leverage":3.0,)"
        R"("rsi_period":14,"rsi_entry":30.0,"tp_pct":1.0,"adx_period":0,"adx_threshold":0.0,)"
        R"("exit_mode":"fixed","trail_activation_pct":0.0,"trail_distance_pct":0.0,"exit_base":"average",)"
        R"("orders":5,"coverage_pct":10.0,"multiplier_pct":50.0,"log_coef":1.1,"grid_shape":"offset",)"
        R"("power_coef":0.0,"reinvest":false,"reinvest_pct":100})";
    // An absent deposit has no key in the body, whether it was null or not given; 150 as the
    // fourth array element is written as 150.0. The config has no such freedom: null is refused as
    // a wrong type, not treated as a missing field.
    run({
            {"deposit null", R"({"config":)" + cfg + R"(,"from_ms":1,"to_ms":2,"deposit":null})",
             R"({"config":)" + cfg_out + R"(,"from_ms":1,"to_ms":2})"},
            {"deposit given", R"([)" + cfg + R"(,1,2,150])",
             R"({"config":)" + cfg_out + R"(,"from_ms":1,"to_ms":2,"deposit":150.0})"},
            {"config null", R"({"config":null,"from_ms":1,"to_ms":2})",
             "!invalid args `request` for command `cmd`: invalid type: null, expected struct CoinConfig"},
        },
        through<ReportRequest>);
}

TEST(RequestRecords, ExchangeKeysPush) {
    // The second parameter is there only to fit the signature run expects. The command name is
    // fixed inside, so the rejection texts name daemon_connection_add and not run's default.
    auto keys = [](const std::string& in, std::string_view) -> std::string {
        json args = {{"keys", json::parse(in)}};
        auto r = exchange_keys_push_arg(args, "keys", "daemon_connection_add");
        return r ? write_exchange_keys_push(*r) : "!" + r.error();
    };
    // Only mode is required: the four texts default to "" and exchange to bybit. A default covers
    // a missing key, not a null one, so api_key null is refused. Four array elements are too few
    // because mode is the fifth. Reading stops at the first bad value: in the array with true and
    // -2.5 only the boolean is reported.
    run({
            {"mode alone", R"({"mode":"mainnet"})",
             R"({"api_key":"","api_secret":"","private_key":"","account_address":"","mode":"mainnet",)"
             R"("exchange":"bybit"})"},
            {"no mode", R"({"api_key":"k"})",
             "!invalid args `keys` for command `daemon_connection_add`: missing field `mode`"},
            {"api_key null", R"({"api_key":null,"mode":"demo"})",
             "!invalid args `keys` for command `daemon_connection_add`: invalid type: null, expected a string"},
            {"array of 4", R"(["k","s","","a"])",
             "!invalid args `keys` for command `daemon_connection_add`: invalid length 4, expected struct "
             "ExchangeKeysPush with 6 elements"},
            {"hyperliquid as a single-key object", R"(["","","0xkey","0xaddr","testnet",{"hyperliquid":null}])",
             R"({"api_key":"","api_secret":"","private_key":"0xkey","account_address":"0xaddr",)"
             R"("mode":"testnet","exchange":"hyperliquid"})"},
            // A secret one place off in the array form lands in `exchange`: the text names the
            // failure without the secret.
            {"a secret is never quoted", R"(["k","","","","mainnet","s3cr\"et"])",
             "!invalid args `keys` for command `daemon_connection_add`: unknown variant `***`, expected "
             "`bybit` or `hyperliquid`"},
            // A key of the wrong JSON type is named by its kind only.
            {"a secret number is never quoted", R"({"api_secret":918273645,"mode":"x"})",
             "!invalid args `keys` for command `daemon_connection_add`: invalid type: integer, expected a string"},
            {"nor a key or an address", R"(["",true,"",-2.5,"x"])",
             "!invalid args `keys` for command `daemon_connection_add`: invalid type: boolean, expected a string"},
            {"nor a fraction", R"({"api_key":"","account_address":-2.5,"mode":"x"})",
             "!invalid args `keys` for command `daemon_connection_add`: invalid type: floating point, expected a "
             "string"},
        },
        keys);

    // The same record built from another shape: separate arguments with names such as apiKey and
    // privateKey, at the top level and not under "keys".
    auto from_args = [](const std::string& in, std::string_view) -> std::string {
        auto r = exchange_keys_push_from_args(json::parse(in), "daemon_push_exchange_keys");
        return r ? write_exchange_keys_push(*r) : "!" + r.error();
    };
    // This path is more lenient. Any exchange other than the exact text "hyperliquid" gives bybit,
    // be it "Hyperliquid", the number 7 or nothing at all, and a null apiKey becomes "".
    // Rejections name the single argument at fault. A wrong mode is quoted with its value, `5`,
    // while a wrong apiSecret is described by its kind alone.
    run({
            {"exactly hyperliquid", R"({"privateKey":"pk","accountAddress":"0xa","mode":"mainnet","exchange":"hyperliquid"})",
             R"({"api_key":"","api_secret":"","private_key":"pk","account_address":"0xa","mode":"mainnet",)"
             R"("exchange":"hyperliquid"})"},
            {"case differs", R"({"apiKey":"k","apiSecret":"s","mode":"demo","exchange":"Hyperliquid"})",
             R"({"api_key":"k","api_secret":"s","private_key":"","account_address":"","mode":"demo",)"
             R"("exchange":"bybit"})"},
            {"unknown and missing exchange", R"({"apiKey":null,"mode":"demo","exchange":7})",
             R"({"api_key":"","api_secret":"","private_key":"","account_address":"","mode":"demo",)"
             R"("exchange":"bybit"})"},
            {"mode missing", R"({"apiSecret":"s"})",
             "!invalid args `mode` for command `daemon_push_exchange_keys`: command daemon_push_exchange_keys "
             "missing required key mode"},
            {"a secret not a text", R"({"apiSecret":918273645,"mode":"demo"})",
             "!invalid args `apiSecret` for command `daemon_push_exchange_keys`: invalid type: integer, expected a "
             "string"},
            {"mode not a text", R"({"apiSecret":"s","mode":5})",
             "!invalid args `mode` for command `daemon_push_exchange_keys`: invalid type: integer `5`, "
             "expected a string"},
        },
        from_args);

    // Nested braces of name and value pairs make objects in nlohmann::json, so this is
    // {"keys":{"mode":"mainnet","api_key":"k"}}. mode is put first to show that the body keeps its
    // own order.
    json args = {{"keys", {{"mode", "mainnet"}, {"api_key", "k"}}}};
    // The result is dereferenced unchecked, so the keys above must be ones the reader accepts. A
    // missing label is written as null; its key is not dropped.
    EXPECT_EQ(write_connection_add_body(*exchange_keys_push_arg(args, "keys", "c"), std::nullopt),
              R"({"keys":{"api_key":"k","api_secret":"","private_key":"","account_address":"","mode":"mainnet",)"
              R"("exchange":"bybit"},"label":null})");
}

TEST(RequestRecords, InstallParams) {
    auto read = [](const std::string& in) {
        json args = {{"params", json::parse(in)}};
        return install_params_arg(args, "params", "vps_install");
    };
    // The host is the only required field in the object form; the checks below pin the defaults
    // for the rest.
    auto host_only = read(R"({"host":"example.org"})");
    ASSERT_TRUE(host_only.ok());
    EXPECT_EQ(host_only->ssh_port, 22);
    EXPECT_EQ(host_only->user, "root");
    // The three optional texts must be absent, not empty. The next case shows that the reader
    // tells the two apart.
    EXPECT_FALSE(host_only->password || host_only->private_key || host_only->key_passphrase);
    EXPECT_EQ(host_only->daemon_port, 8443);
    EXPECT_FALSE(host_only->rotate_token);

    auto empty_pw = read(R"({"host":"h","password":""})");
    ASSERT_TRUE(empty_pw.ok());
    // Has to be an ASSERT: the next line dereferences the password, which would be undefined on an
    // empty optional.
    ASSERT_TRUE(empty_pw->password.has_value());
    EXPECT_TRUE(empty_pw->password->empty());

    // Six elements reach up to key_passphrase. The last two, daemon_port and rotate_token, may be
    // left off and take their defaults.
    auto six = read(R"(["h",2222,"admin",null,null,null])");
    ASSERT_TRUE(six.ok());
    EXPECT_EQ(six->ssh_port, 2222);
    EXPECT_EQ(six->daemon_port, 8443);

    const std::string pre = "invalid args `params` for command `vps_install`: ";
    struct Bad {
        std::string in, text;
    };
    // Ports are u16, so 70000 is above the limit of 65535 and 22.5 is of the wrong kind. Numbers
    // are quoted as given, but a text in a port's place is shown as ***. The five-element array
    // fails although host alone is enough in an object: the positional form needs six.
    for (const auto& b : std::vector<Bad>{
             {R"({"host":"h","ssh_port":70000})", "invalid value: integer `70000`, expected u16"},
             {R"({"host":"h","ssh_port":22.5})", "invalid type: floating point `22.5`, expected u16"},
             {R"({"ssh_port":22})", "missing field `host`"},
             {R"([])", "invalid length 0, expected struct InstallParams with 8 elements"},
             {R"(["h",22,"root","pw","key"])", "invalid length 5, expected struct InstallParams with 8 elements"},
             // The password typed into the port's place: quoted nowhere.
             {R"(["h","hunter2"])", "invalid type: string \"***\", expected u16"},
             {R"({"host":"h","password":"hunter2","daemon_port":"hunter2"})",
              "invalid type: string \"***\", expected u16"},
         }) {
        auto r = read(b.in);
        // Stops before error() is called on a result that holds a value.
        ASSERT_FALSE(r.ok()) << b.in;
        EXPECT_EQ(r.error(), pre + b.text) << b.in;
    }
}

TEST(RequestRecords, RowsQueryReading) {
    // Flattens the query to sort|offset|limit|number of ranges, followed by field:min:max for each
    // range, with "-" for a bound that is not set. desc, only_profitable, only_passed and
    // min_trades are not part of the text, so a wrong value in one of them would not show here.
    auto q = [](const std::string& in, std::string_view) -> std::string {
        auto r = rows_query_from_value(json::parse(in));
        // This reader returns an error with a message of its own, so the expected texts lack the
        // "invalid args" prefix of the other requests.
        if (!r) return "!" + r.error().message;
        std::string s = r->sort + "|" + std::to_string(r->offset) + "|" + std::to_string(r->limit) + "|" +
                        std::to_string(r->ranges.size());
        // std::to_string prints floating numbers with six decimals, hence 5.000000 in the expected
        // text for a min of 5.
        for (const auto& g : r->ranges)
            s += "|" + g.field + ":" + (g.min ? std::to_string(*g.min) : "-") + ":" +
                 (g.max ? std::to_string(*g.max) : "-");
        return s;
    };
    // Seven elements and no closing bracket, which is the shortest array accepted; ranges is the
    // optional eighth.
    const std::string seven = R"(["net_profit",true,-5,-1,true,false,0)";
    // ranges may be missing but not null. Reading does not judge the values: a negative offset and
    // limit are kept, and so is a range with min 5 above max 1. A range may be an object or an
    // array, and ["y"] sets only the field; an empty array is refused because the field name is
    // required.
    run({
            {"no ranges", R"({"sort":"a","desc":true,"offset":0,"limit":100,"only_profitable":true,)"
                          R"("only_passed":false,"min_trades":0})",
             "a|0|100|0"},
            {"ranges null", R"({"sort":"a","desc":true,"offset":0,"limit":100,"only_profitable":true,)"
                            R"("only_passed":false,"min_trades":0,"ranges":null})",
             "!invalid type: null, expected a sequence"},
            {"min_trades missing", R"({"sort":"a","desc":true,"offset":0,"limit":1,"only_profitable":true,)"
                                   R"("only_passed":false})",
             "!missing field `min_trades`"},
            {"limit 2.5", R"({"sort":"a","desc":true,"offset":0,"limit":2.5,"only_profitable":true,)"
                          R"("only_passed":false,"min_trades":0})",
             "!invalid type: floating point `2.5`, expected i64"},
            {"array of 7, negatives kept", seven + "]", "net_profit|-5|-1|0"},
            {"array of 6", R"(["a",true,0,1,true,false])",
             "!invalid length 6, expected struct RowsQuery with 8 elements"},
            {"array of 9", seven + ",[],1]", "!invalid length 9, expected fewer elements in array"},
            {"ranges as given", seven + R"(,[{"field":"x","min":5,"max":1},["y"],{"field":"z","min":null}]])",
             "net_profit|-5|-1|3|x:5.000000:1.000000|y:-:-|z:-:-"},
            {"empty range array", seven + ",[[]]]", "!invalid length 0, expected struct RowsRange with 3 elements"},
            {"range of another type", seven + ",[1]]", "!invalid type: integer `1`, expected struct RowsRange"},
        },
        q);
}

TEST(RequestRecords, LabRecords) {
    // The period of -1 has to pass through unchanged, the unknown zz has to disappear, and the
    // params keys are given out of order to show that they come out sorted.
    const std::string ident_in = R"({"strategy_id":"rsi_mr","symbol":"BTCUSDT","candle_type":"japanese",)"
                                 R"("optimization_period_days":-1,"timeframe":"5m","params":{"b":1,"a":[2.5,"x"]},"zz":1})";
    auto ident = favorite_identity_from_value(json::parse(ident_in));
    ASSERT_TRUE(ident.ok()) << ident.error().message;
    EXPECT_EQ(serialize_favorite_identity(*ident),
              R"({"strategy_id":"rsi_mr","symbol":"BTCUSDT","candle_type":"japanese",)"
              R"("optimization_period_days":-1,"timeframe":"5m","params":{"a":[2.5,"x"],"b":1}})");

    // The six identity fields without a closing brace, so the cases can add snapshot and report.
    // params is null here and is written back as null.
    const std::string combo_head = R"({"strategy_id":"kestravel","symbol":"ETHUSDT","candle_type":"heikin_ashi",)"
                                   R"("optimization_period_days":30,"timeframe":"D","params":null)";
    auto combo = favorite_combo_from_value(json::parse(combo_head + R"(,"snapshot":[1.5,60,12],"report":null})"));
    ASSERT_TRUE(combo.ok()) << combo.error().message;
    // The three candle fields were not in the input and still appear as null, unlike the optional
    // parts of the job requests, which are left out. The snapshot given as an array comes back
    // with named keys.
    EXPECT_EQ(serialize_favorite_combo(*combo),
              R"({"strategy_id":"kestravel","symbol":"ETHUSDT","candle_type":"heikin_ashi",)"
              R"("optimization_period_days":30,"timeframe":"D","params":null,)"
              R"("snapshot":{"net_profit":1.5,"win_rate_pct":60.0,"max_drawdown_pct":12.0},"report":null,)"
              R"("candle_interval":null,"candle_start_ms":null,"candle_end_ms":null})");

    struct Bad {
        std::string in, text;
    };
    // report may be null, as above, but its key has to be present. The period 30.5 is reported
    // even though later fields are missing too, since a bad value ends the reading before missing
    // fields are looked for. The eight-element array stops just before the candle fields: they may
    // be left out of an object but not out of an array.
    for (const auto& b : std::vector<Bad>{
             {combo_head + R"(,"snapshot":[1,2,3]})", "missing field `report`"},
             {combo_head + R"(,"report":{}})", "missing field `snapshot`"},
             {R"({"strategy_id":"a","symbol":"b","candle_type":"c","optimization_period_days":30.5})",
              "invalid type: floating point `30.5`, expected i64"},
             {R"(["a","b","c",1,"5","p",[1,2,3],null])",
              "invalid length 8, expected struct FavoriteCombo with 11 elements"},
             {combo_head + R"(,"snapshot":[1,2],"report":1})",
              "invalid length 2, expected struct FavoriteSnapshot with 3 elements"},
         }) {
        auto r = favorite_combo_from_value(json::parse(b.in));
        ASSERT_FALSE(r.ok()) << b.in;
        EXPECT_EQ(r.error().message, b.text) << b.in;
    }
    // Field ids count from 0 in declared order, so the last of the eleven fields is 10. The value
    // 11 stands for a name that is not a field, and "Symbol" gets it because case matters.
    EXPECT_EQ(favorite_combo_field_id("candle_end_ms"), 10u);
    EXPECT_EQ(favorite_combo_field_id("Symbol"), 11u);

    EXPECT_EQ(serialize_favorite_id_body(77), R"({"favorite_id":77})");
    EXPECT_EQ(serialize_lab_list_body("Мои \"лучшие\"", "#ff0000"), R"({"name":"Мои \"лучшие\"","color":"#ff0000"})");
    // No list is sent as an explicit null; the key stays in the body.
    EXPECT_EQ(serialize_list_id_body(std::nullopt), R"({"list_id":null})");
    EXPECT_EQ(serialize_list_id_body(3), R"({"list_id":3})");
}

}  // namespace
}  // namespace zorvan::records
