// SPDX-License-Identifier: MIT
#include "engine/services/foreview_handler.h"

#include <cstdio>
#include <string>

#include "shim/win/locale_info.h"

namespace QN50 {

namespace {

// The local time as the C library's asctime gives it, line feed included.
TString CurrentDateText() {
    const std::string text = shim::LocalTimeText();
    // The text normally ends in a line feed, so the fallback for an empty one keeps that ending.
    return text.empty() ? TString("\n") : TString(text.c_str());
}

}  // namespace

TForeviewHandler::~TForeviewHandler() {
    // Called here because, once a base destructor runs, virtual calls no longer reach this class's
    // WriteBlock.
    Finish();
}

void TForeviewHandler::WriteBlock(const TStatusBlock& block, TMetricsData& data) {
    if (data.metricsPath.IsEmpty()) return;
    std::vector<TString> values;
    values.reserve(block.GetValues().size());
    for (const auto& value : block.GetValues()) values.push_back(value->GetValue(data));
    const TString line = FormatMetricsLine(block.GetName(), CurrentDateText(), values);
    // Opened and closed for each block, so a finished line does not wait in a buffer; binary mode
    // leaves line feeds as they are.
    std::FILE* file = std::fopen(data.metricsPath.CStr(), "ab");
    if (!file) return;
    std::fwrite(line.CStr(), 1, static_cast<size_t>(line.ByteLength()), file);
    std::fclose(file);
}

}  // namespace QN50
