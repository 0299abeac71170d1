/*
 * Reads size limits and the renderer's name from the current GL context. From these it gives the
 * largest framebuffer side, plughost's picture limits narrowed to that side, and whether the
 * renderer is one of Mesa's software renderers.
 */
#include "tools/plughost/gl/RendererLimits.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

namespace plughost {

std::uint32_t MaximumFramebufferSide() {
  GLint texture = 0, renderbuffer = 0;
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  // Example: texture 16384, renderbuffer 16384 and viewport 16384x16384 give 16384.
  const GLint side = std::min({texture, renderbuffer, viewport[0], viewport[1]});
  // A query that left 0 or a negative number gives 0.
  return side > 0 ? static_cast<std::uint32_t>(side) : 0;
}

std::string CheckFramebufferSize(const std::string& what, std::uint32_t width,
                                 std::uint32_t height) {
  return SizeRefusal(what, width, height, RendererPictureLimits());
}

PictureLimits RendererPictureLimits() {
  PictureLimits limits;
  limits.maxSide = std::min(limits.maxSide, MaximumFramebufferSide());
  // When the renderer's side is the tighter limit, a refusal names the renderer's maximum.
  limits.sideIsRenderers = MaximumFramebufferSide() <= kLargestPictureSide;
  return limits;
}

bool IsSoftwareRenderer() {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // glGetString returns null when no context is current.
  if (!renderer) return false;
  const std::string name = renderer;
  return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos;
}

}  // namespace plughost
