#pragma once
// Value parsers with the exact acceptance rules and error texts of the Go
// standard library, because flag errors quote them verbatim
// ("invalid argument "x" for "-n, --nodes" flag: strconv.ParseInt: ...").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/error/error.h"
#include "shared/text/go_format.h"

namespace nimbrel::cli {

// strconv.ParseBool: 1 t T TRUE true True / 0 f F FALSE false False.
shared::Result<bool> ParseGoBool(std::string_view text);

// strconv.ParseInt(text, 0, 64): sign, 0x/0o/0b/leading-0 prefixes,
// underscores between digits. The result must also fit in [min, max].
shared::Result<int64_t> ParseGoInt(std::string_view text, int64_t min = INT64_MIN, int64_t max = INT64_MAX);

// time.ParseDuration: "300ms", "-1.5h", "2h45m"; units ns us µs ms s m h.
shared::Result<shared::Duration> ParseGoDuration(std::string_view text);

// The first record of `text` read as CSV (encoding/csv: quotes honoured,
// "" escapes a quote). An empty text is an empty list.
shared::Result<std::vector<std::string>> ReadCsvRecord(std::string_view text);

// One CSV record without the line end, quoting only where needed.
std::string WriteCsvRecord(const std::vector<std::string>& fields);

}  // namespace nimbrel::cli
