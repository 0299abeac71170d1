// Extra ffmpeg options as a user writes them on one line, split into the words ffmpeg is given:
// the command line splits --encode once with this, and the encoder takes the words.
#pragma once

#include <string>
#include <vector>

namespace plughost {

// Splits `text` into words as a POSIX shell would: blanks separate words, single quotes keep
// everything, double quotes keep all but backslash escapes, a backslash outside quotes escapes
// the next character. False with a reason (which quotes `text`) for an unclosed quote or a
// lone backslash at the end.
bool SplitOptions(const std::string& text, std::vector<std::string>* words, std::string* error);

}  // namespace plughost
