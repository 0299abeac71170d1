/*
 * Formats crash backtrace lines and demangles plain C++ names into fixed buffers the caller
 * supplies, without allocating. Both public functions write through Text, which bounds every write
 * by the buffer size and keeps it terminated, so a short buffer cuts the line but never overruns
 * it. DemangleSimply builds its result in a local buffer and copies it to `out` only once the
 * whole name has parsed.
 */
#include "tools/plughost/platform/Backtrace.h"

#include <cstring>

// Everything here runs in crash handlers: no allocation, no locale, no stdio.
namespace plughost {

namespace {

// Appends to a fixed buffer, always leaving it terminated; what does not fit is cut.
class Text {
 public:
  Text(char* out, std::size_t size) : out(out), size(size) {
    if (size > 0) out[0] = '\0';
  }
  Text& operator<<(const char* text) { return Append(text, std::strlen(text)); }
  Text& Append(const char* text, std::size_t length) {
    // Stops at size - 1 so the terminator always fits: with size 4, appending "abcdef" leaves
    // "abc".
    for (std::size_t i = 0; i < length && used + 1 < size; ++i) out[used++] = text[i];
    if (size > 0) out[used] = '\0';
    return *this;
  }
  Text& Number(std::uintptr_t value, unsigned base) {
    char digits[24];
    int count = 0;
    // Digits come out lowest first and are appended in reverse below; do-while so that 0 prints as
    // "0".
    do {
      digits[count++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value > 0);
    if (base == 16) *this << "0x";
    while (count > 0) Append(&digits[--count], 1);
    return *this;
  }

 private:
  char* out;
  std::size_t size;
  std::size_t used = 0;
};

// The part after the last '/' or '\\', either separator on either platform: "C:\\x\\a.dll" gives
// "a.dll"; a path with neither comes back whole.
const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* c = path; *c; ++c) {
    if (*c == '/' || *c == '\\') name = c + 1;
  }
  return name;
}

// Reads a <source-name> (decimal length, then that many characters) at `*at`.
bool SourceName(const char** at, const char** name, std::size_t* length) {
  std::size_t value = 0;
  const char* c = *at;
  // A length has no leading zero: "3foo4Bar" gives "foo" and leaves `*at` on "4Bar".
  if (*c < '1' || *c > '9') return false;
  while (*c >= '0' && *c <= '9') value = value * 10 + static_cast<std::size_t>(*c++ - '0');
  // A length that runs past the string's end is refused rather than read beyond it.
  if (std::strlen(c) < value) return false;
  *name = c;
  *length = value;
  *at = c + value;
  return true;
}

}  // namespace

void FormatCrashFrame(int index, const CrashFrame& frame, const char* shownSymbol, char* out,
                      std::size_t size) {
  Text text(out, size);
  text << "#";
  text.Number(static_cast<std::uintptr_t>(index), 10) << (frame.inModule ? " [module] " : " ");
  if (!*frame.file) {
    text.Number(frame.address, 16);
    return;
  }
  text << BaseName(frame.file);
  if (!*frame.symbol) {
    text.Append("+", 1).Number(frame.address - frame.fileBase, 16);
    return;
  }
  text << ": " << (shownSymbol ? shownSymbol : frame.symbol) << "+";
  text.Number(frame.address - frame.symbolAddress, 16);
}

bool DemangleSimply(const char* mangled, char* out, std::size_t size) {
  if (std::strncmp(mangled, "_Z", 2) != 0) return false;
  const char* at = mangled + 2;
  const bool nested = *at == 'N';
  if (nested) ++at;
  while (nested && (*at == 'K' || *at == 'V' || *at == 'r')) ++at;  // the method's qualifiers
  char name[256];
  Text text(name, sizeof name);
  const char* last = nullptr;
  std::size_t lastLength = 0;
  if (nested && std::strncmp(at, "St", 2) == 0) {
    text << "std::";
    at += 2;
  }
  for (bool first = true;; first = false) {
    const char* part = nullptr;
    std::size_t length = 0;
    // A constructor or destructor code repeats the previous name: "_ZN1AC1Ev" becomes "A::A()",
    // and "_ZN1AD0Ev" becomes "A::~A()".
    if (nested && (at[0] == 'C' || at[0] == 'D') && at[1] >= '0' && at[1] <= '5' && last) {
      text << "::" << (at[0] == 'D' ? "~" : "");
      text.Append(last, lastLength);
      at += 2;
    } else if (SourceName(&at, &part, &length)) {
      text << (first ? "" : "::");
      text.Append(part, length);
      last = part;
      lastLength = length;
    } else {
      return false;
    }
    // A plain name has one part; a nested one ends at 'E'.
    if (!nested || *at == 'E') break;
  }
  if (nested) ++at;
  // Parameters: none ("v") or some; anything after them (a clone's ".cold") is not taken apart.
  if (*at == '\0' || std::strchr(at, '.')) return false;
  text << (std::strcmp(at, "v") == 0 ? "()" : "(...)");
  Text(out, size) << name;
  return true;
}

}  // namespace plughost
