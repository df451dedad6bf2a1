// The texts of the scan prompt and progress row. Counts are plain digits, no grouping.
#pragma once

#include <QString>

#include <optional>

namespace vantel::ScanTexts {

QString found(int filed);      // "3 emails found"
QString done(int filed);       // "Done · 3 emails sorted"
QString skipped(int skipped);  // "· 2 emails couldn't be read and were skipped"
// The estimate beside "All": "Counting…", the failure text, or the rough count.
QString estimate(std::optional<long long> estimated, bool couldNotCount);

inline constexpr long long longScan = 5000;  // above this many a scan "may take a while"

}  // namespace vantel::ScanTexts
