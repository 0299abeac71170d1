/*
 * Reads the console facts from the stream's descriptor: isatty for a terminal, the TIOCGWINSZ
 * window size for its width.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "tools/plughost/platform/Console.h"

namespace plughost {

namespace {
constexpr int kDefaultColumns = 80;
}  // namespace

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

int TerminalColumns(std::FILE* stream) {
  struct winsize size {};
  // A failed query, as on a file or pipe, or a width of 0 gives 80.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

}  // namespace plughost
