// What a sheet tile's caption says and how much of it is drawn. A value is named the way the
// docs and --set name it: off/on for a boolean, the element's name for an option, otherwise
// the module's own display text; a caption wider than its tile is cut at a character and ends
// with "..." (the sheet's font draws printable ASCII only), so a cut never passes for the text.
#pragma once

#include <cstdint>
#include <string>

#include "client/PluginModule.h"

namespace plughost {

// The value part of a caption. `moduleText` is the module's QueryParameterDisplay answer (may
// be empty, then plughost's own FormatValue is used).
std::string CaptionValue(const client::ParameterInfo& parameter, float value,
                         const std::string& moduleText);

// The text as the font draws it: printable ASCII, anything else as one '?' a character.
std::string PrintableCaption(const std::string& text);

// The width of the printable text in font pixels, at scale 1.
std::uint32_t CaptionWidth(const std::string& printable);

// The printable text cut to fit `widthPx` sheet pixels at `scale` sheet pixels per font pixel:
// unchanged when it fits, otherwise its longest start that fits with "..." after it (as much
// of "..." as fits when nothing else does).
std::string FitCaption(const std::string& printable, std::uint32_t widthPx, std::uint32_t scale);

}  // namespace plughost
