/*
 * Keeps the module's input texture at the size Create gives it. Upload writes a frame of that size
 * straight into it; a frame of any other size goes into a second texture of its own size, which is
 * then blitted into the input with linear filtering.
 */
#include "tools/plughost/live/ScaledInput.h"

#include <GL/glew.h>

namespace plughost {

void ScaledInput::Create(std::uint32_t width, std::uint32_t height) {
  Destroy();
  input.Create(width, height);
}

void ScaledInput::Upload(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                         bool topRowFirst) {
  filled = true;
  if (width == input.Info().width && height == input.Info().height) {
    input.Upload(rgba, topRowFirst);
    return;
  }
  // The source texture is recreated only when the frame size changes, so frames of a steady size
  // reuse it.
  if (width != source.Info().width || height != source.Info().height) {
    source.Create(width, height);
  }
  source.Upload(rgba, topRowFirst);
  if (!framebuffers[0]) glGenFramebuffers(2, framebuffers);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         source.Info().handle, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         input.Info().handle, 0);
  // The blit would be clipped by a scissor test that a module left on.
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, 0,
                    static_cast<GLint>(input.Info().width), static_cast<GLint>(input.Info().height),
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  // The attachments stay on the framebuffer objects until the next scaled upload attaches them
  // again.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void ScaledInput::Destroy() {
  if (framebuffers[0]) glDeleteFramebuffers(2, framebuffers);
  framebuffers[0] = framebuffers[1] = 0;
  source.Destroy();
  input.Destroy();
  filled = false;
}

}  // namespace plughost
