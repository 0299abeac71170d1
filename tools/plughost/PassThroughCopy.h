// What "doing nothing" costs: the input drawn unchanged by a shader of plughost's own, the
// yardstick of `bench`.
#pragma once

#include <cstdint>
#include <string>

#include "host/HostInterface.h"

namespace plughost {

// Draws an input texture unchanged into a framebuffer: what "doing nothing" costs, for bench.
class PassThroughCopy {
 public:
  PassThroughCopy() = default;
  ~PassThroughCopy() { Destroy(); }
  PassThroughCopy(const PassThroughCopy&) = delete;
  PassThroughCopy& operator=(const PassThroughCopy&) = delete;

  bool Create(std::string* error);
  void Draw(const TextureInfo& input, std::uint32_t framebuffer);
  void Destroy();

 private:
  std::uint32_t program = 0;
  std::uint32_t vertexArray = 0;
};

}  // namespace plughost
