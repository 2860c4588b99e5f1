#pragma once
// nlohmann-json for this code base: include this instead of the library.
//
// With JSON_DIAGNOSTICS on (every target has it), GCC 12 at -O2 reports
// -Warray-bounds deep inside the library's own parser (set_parents walking a
// freshly built object map): a false positive in code that is not ours, which
// would otherwise fail a release build with warnings as errors. The pragma
// covers the library's templates only, not the code that uses them.

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif

#include <nlohmann/json.hpp>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
