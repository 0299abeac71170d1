// What plughost needs to know about its console: whether a stream is an interactive terminal
// (progress bar) or a file or pipe (plain progress lines), and how wide it is.
#pragma once

#include <cstdio>

namespace plughost {

bool IsTerminal(std::FILE* stream);
// Columns of the terminal behind `stream`; 80 when unknown.
int TerminalColumns(std::FILE* stream);

}  // namespace plughost
