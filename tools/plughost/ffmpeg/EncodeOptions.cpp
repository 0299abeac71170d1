/*
 * Splits one line of options into words in a single pass: `quote` holds which quote is open and
 * `inWord` whether a word has begun, so empty quotes still make a word.
 */
#include "tools/plughost/ffmpeg/EncodeOptions.h"

#include <cctype>

namespace plughost {

bool SplitOptions(const std::string& text, std::vector<std::string>* words, std::string* error) {
  words->clear();
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word += c;
    } else if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else if (c == '\\' && i + 1 < text.size() &&
                 std::string("\"\\$`").find(text[i + 1]) != std::string::npos) {
        // Inside double quotes a backslash escapes only a double quote, backslash, dollar or
        // backtick; before any other character it is kept, so "a\b" yields a\b.
        word += text[++i];
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      // Opening a quote starts a word even if nothing follows, so '' yields one empty word.
      inWord = true;
    } else if (c == '\\') {
      if (i + 1 == text.size()) {
        *error = "'" + text + "' ends with a lone backslash";
        return false;
      }
      word += text[++i];
      inWord = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      // Runs of blanks give no empty words, since only a started word is pushed.
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote) {
    *error = "'" + text + "' opens a " + (quote == '"' ? "double" : "single") +
             " quote that is never closed";
    return false;
  }
  if (inWord) words->push_back(word);
  return true;
}

}  // namespace plughost
