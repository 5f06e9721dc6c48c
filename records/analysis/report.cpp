/*
 * Instantiates the ReportPayload codec, which needs the field tables included ahead of the macro.
 */
#include "records/analysis/report.h"

#include "records/analysis/report_tables.h"
#include "records/json/codec_define.h"

ZORVAN_CODEC_DEFINE(zorvan::records::ReportPayload)
