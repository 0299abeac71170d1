// Where in a module's source its crash frames lie, for a backtrace to show more than the
// exported names: the function from the file's full symbol table (hidden and static functions
// too) and the file and line from its debug information, as addr2line finds them. Nothing when
// addr2line is not installed or the file has neither, and nothing on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plughost::check {

struct SourcePlace {
  std::string function;  // demangled; "" when unknown
  std::string line;      // "Effect.cpp:42"; "" when unknown
};

// The places of `offsets` (from the start of the file as it is mapped) in the file at `path`,
// one for each offset; all unknown when addr2line cannot be run.
std::vector<SourcePlace> LookUpSourcePlaces(const std::string& path,
                                            const std::vector<std::uintptr_t>& offsets);

}  // namespace plughost::check
