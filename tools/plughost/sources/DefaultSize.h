// The size plughost draws at when nothing gives one: the built-in test picture's, a source
// module's, a camera's, and the output of render, video, bench and live without --size. One
// place, so that every command and the help texts agree.
#pragma once

#include <cstdint>
#include <string>

namespace plughost {

constexpr std::uint32_t kDefaultWidth = 1280;
constexpr std::uint32_t kDefaultHeight = 720;

// "1280x720", as --size takes it.
inline std::string DefaultSizeText() {
  return std::to_string(kDefaultWidth) + "x" + std::to_string(kDefaultHeight);
}

}  // namespace plughost
