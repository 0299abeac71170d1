#include "tools/plughost/check/rig/SourcePlaces.h"

#include <sstream>

#include "tools/plughost/platform/ChildProcess.h"

namespace plughost::check {

namespace {

std::string Hex(std::uintptr_t value) {
  std::ostringstream text;
  text << "0x" << std::hex << value;
  return text.str();
}

// addr2line's "file:line" without the folders, "" for its unknowns ("??:0", "??:?").
std::string ShortLine(const std::string& place) {
  if (place.rfind("??", 0) == 0) return "";
  std::string shown = place.substr(0, place.find(" (discriminator"));
  // A file without a line: the file alone.
  if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ":?") == 0)
    shown.resize(shown.size() - 2);
  const std::size_t slash = shown.find_last_of('/');
  return slash == std::string::npos ? shown : shown.substr(slash + 1);
}

}  // namespace

std::vector<SourcePlace> LookUpSourcePlaces(const std::string& path,
                                            const std::vector<std::uintptr_t>& offsets) {
  std::vector<SourcePlace> places(offsets.size());
#ifdef _WIN32
  // Offsets there are from the DLL's base, not the addresses a MinGW addr2line takes.
  return places;
#endif
  std::vector<std::string> argv = {"addr2line", "-f", "-C", "-e", path};
  for (const std::uintptr_t offset : offsets) argv.push_back(Hex(offset));
  std::string output, errorOutput, error;
  int status = -1;
  if (offsets.empty() || !RunAndCollect(argv, &output, &status, &errorOutput, &error) ||
      status != 0) {
    return places;
  }
  // Two lines for each address: the function, then the file and line.
  std::istringstream lines(output);
  for (SourcePlace& place : places) {
    std::string function, line;
    if (!std::getline(lines, function) || !std::getline(lines, line)) break;
    place.function = function == "??" ? "" : function;
    place.line = ShortLine(line);
  }
  return places;
}

}  // namespace plughost::check
