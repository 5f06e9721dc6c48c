/*
 * Defines the three rule records' codecs here, where their field tables are visible.
 */
#include "records/exchange_rules.h"

#include "records/exchange_rules_tables.h"
#include "records/json/codec_define.h"

ZORVAN_CODEC_DEFINE(zorvan::records::MmrTier)
ZORVAN_CODEC_DEFINE(zorvan::records::MmrTable)
ZORVAN_CODEC_DEFINE(zorvan::records::LotRules)
