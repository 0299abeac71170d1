#include "tools/plughost/commands/SheetCaptions.h"

#include <cstring>

#include "tools/plughost/chain/ParameterSettings.h"

// The font's functions are static; a few of them are not used here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_easy_font.h>
#pragma GCC diagnostic pop

namespace plughost {

namespace {

const char kEllipsis[] = "...";

}  // namespace

std::string CaptionValue(const client::ParameterInfo& parameter, float value,
                         const std::string& moduleText) {
  if (parameter.type == ParamTypeBoolean) return value != 0.0f ? "on" : "off";
  for (const client::ElementInfo& element : parameter.elements) {
    if (element.value == value) return element.name;
  }
  return moduleText.empty() ? FormatValue(parameter, value) : moduleText;
}

std::string PrintableCaption(const std::string& text) {
  std::string printable;
  for (const char byte : text) {
    const unsigned char c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F) {
      printable += byte;
    } else if (c >= 0xC0 || c < 0x80) {
      printable += '?';  // a control byte or the first byte of a UTF-8 sequence
    }
  }
  return printable;
}

std::uint32_t CaptionWidth(const std::string& printable) {
  // The font takes a mutable string but does not change it.
  std::string copy = printable;
  return static_cast<std::uint32_t>(stb_easy_font_width(&copy[0]));
}

std::string FitCaption(const std::string& printable, std::uint32_t widthPx, std::uint32_t scale) {
  const auto fits = [&](const std::string& text) { return CaptionWidth(text) * scale <= widthPx; };
  if (fits(printable)) return printable;
  for (std::size_t keep = printable.size(); keep-- > 0;) {
    std::string start = printable.substr(0, keep);
    while (!start.empty() && start.back() == ' ') start.pop_back();
    if (start.empty()) break;
    if (fits(start + kEllipsis)) return start + kEllipsis;
  }
  std::string dots = kEllipsis;
  while (!dots.empty() && !fits(dots)) dots.pop_back();
  return dots;
}

}  // namespace plughost
