// File names as the host side keeps them (std::string, UTF-8 on Windows where plughost's
// manifest makes UTF-8 the code page, bytes as given on POSIX) to and from std::filesystem::path.
// The path class's own narrow conversions on Windows use another code page and garble every
// name outside ASCII; these two keep the name as typed on every system.
#pragma once

#include <filesystem>
#include <string>

namespace client {

inline std::filesystem::path PathOf(const std::string& text) {
  return std::filesystem::u8path(text);
}

inline std::string TextOf(const std::filesystem::path& path) {
  return path.u8string();
}

}  // namespace client
