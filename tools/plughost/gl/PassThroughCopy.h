// A texture drawn unchanged by a shader of plughost's own: `bench`'s yardstick for what "doing
// nothing" costs, and how `live` puts the module's picture into its window. On a software
// renderer this is the cheapest way into a window: a blit converts every pixel through a
// general shader, a draw of one texture read is copied straight when the byte orders match.
#pragma once

#include <cstdint>
#include <string>

#include "host/HostInterface.h"

namespace plughost {

class PassThroughCopy {
 public:
  PassThroughCopy() = default;
  ~PassThroughCopy() { Destroy(); }
  PassThroughCopy(const PassThroughCopy&) = delete;
  PassThroughCopy& operator=(const PassThroughCopy&) = delete;

  bool Create(std::string* error);
  // The picture of `input` over the whole of `framebuffer`, sampled as the texture says.
  void Draw(const TextureInfo& input, std::uint32_t framebuffer);
  // The picture of `input` into the rectangle `where` of `framebuffer`: texel for pixel when
  // the sizes match, filtered bilinearly when scaled. The texture's own filter is left alone.
  void DrawInto(const TextureInfo& input, std::uint32_t framebuffer, const ViewportRect& where);
  void Destroy();

 private:
  void DrawRectangle(const TextureInfo& input, std::uint32_t framebuffer,
                     const ViewportRect& where);

  std::uint32_t program = 0;
  std::uint32_t vertexArray = 0;
  std::uint32_t bilinearSampler = 0;
  std::uint32_t nearestSampler = 0;
  int inputTextureLocation = -1;
  int maxUVLocation = -1;
};

}  // namespace plughost
