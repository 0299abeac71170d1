/*
 * Manages the OpenGL objects plughost owns as a host. These are an RGBA8 input texture, a
 * framebuffer with one colour texture, and a copy shader that draws one triangle over the
 * viewport. Each Create calls Destroy first, so calling Create again with a new size replaces the
 * objects instead of adding to them. Rows are flipped on the processor with FlipRows whenever the
 * caller's rows run top first. The framebuffer's read-back either copies at once or, on a GPU,
 * alternates between two pixel-pack buffers. Free functions report the renderer's size limits,
 * spot Mesa's software renderers and drain GL's error flags.
 */
#include "tools/plughost/HostGL.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/plughost/Picture.h"

namespace plughost {

namespace {

// Every processor-side buffer is sized as width * height * this, because reads and uploads always
// use RGBA with one byte per channel.
constexpr int kBytesPerPixel = 4;
// Bounds how many error codes TakeGLErrors drains in one call.
constexpr int kMaxGLErrors = 8;

// Needs no vertex buffer because the corners come from gl_VertexID: 0 gives (-1,-1), 1 gives
// (3,-1) and 2 gives (-1,3). uv runs from 0 to 2, and the part outside the viewport is clipped, so
// the visible uv spans 0 to 1.
const char* const kCopyVertexSource = R"(#version 410 core
out vec2 uv;
void main() {
  // One triangle that covers the viewport: (-1,-1), (3,-1), (-1,3).
  vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  uv = corner * 0.5 + 0.5;
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// Scaling uv by MaxUV samples only the width x height corner of a texture whose hardware size may
// be larger.
const char* const kCopyFragmentSource = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
void main() { fragColor = texture(InputTexture, uv * MaxUV); }
)";

}  // namespace

// The picture size and the hardware size are set equal here, so a copy of this texture uses MaxUV
// (1,1).
void InputTexture::Create(std::uint32_t width, std::uint32_t height) {
  Destroy();
  info = {width, height, width, height, 0};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // A null data pointer allocates storage with undefined contents; Upload fills it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The handle is stored last; a zero handle is what tells Destroy there is nothing to delete.
  info.handle = name;
}

// Create must have set the size first, because the upload covers info.width x info.height and
// reads that many pixels from rgba.
void InputTexture::Upload(const std::uint8_t* rgba, bool topRowFirst) {
  const std::uint8_t* pixels = rgba;
  // GL expects the bottom row first, so rows stored top first are copied into the member `flipped`
  // and reversed there. Reassigning the member keeps its capacity from one upload to the next.
  if (topRowFirst) {
    flipped.assign(rgba,
                   rgba + static_cast<std::size_t>(info.width) * info.height * kBytesPerPixel);
    FlipRows(flipped.data(), info.width, info.height);
    pixels = flipped.data();
  }
  glBindTexture(GL_TEXTURE_2D, info.handle);
  // The rows are read as tightly packed, with no padding between them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(info.width),
                  static_cast<GLsizei>(info.height), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void InputTexture::Destroy() {
  if (info.handle) {
    GLuint name = info.handle;
    glDeleteTextures(1, &name);
  }
  // Resetting info to zero makes Info() report a 0x0 texture, so a later size comparison against
  // any real picture forces Create.
  info = {};
}

// Failure example: an incomplete 8000x8000 float target sets *error to "the host framebuffer is
// incomplete (8000x8000, RGBA16F)", releases what was made, and returns false. Pixel buffers are
// made only on hardware renderers. Whether pixelBuffers[0] is set then decides how the read-back
// methods and ReadBacksInFlight behave.
bool HostFramebuffer::Create(std::uint32_t w, std::uint32_t h, bool floatingPoint,
                             std::string* error) {
  Destroy();
  width = w;
  height = h;
  glGenTextures(1, &colorTexture);
  glBindTexture(GL_TEXTURE_2D, colorTexture);
  // RGBA16F is allocated with GL_FLOAT as its transfer type and RGBA8 with unsigned bytes; no data
  // is sent.
  glTexImage2D(GL_TEXTURE_2D, 0, floatingPoint ? GL_RGBA16F : GL_RGBA8, static_cast<GLsizei>(w),
               static_cast<GLsizei>(h), 0, GL_RGBA, floatingPoint ? GL_FLOAT : GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    *error = "the host framebuffer is incomplete (" + std::to_string(w) + "x" + std::to_string(h) +
             (floatingPoint ? ", RGBA16F)" : ", RGBA8)");
    Destroy();
    return false;
  }
  // A software renderer gets no pixel buffers, so its read-back goes straight from the framebuffer
  // and only one read is in flight.
  if (IsSoftwareRenderer()) return true;
  glGenBuffers(2, pixelBuffers);
  // Sized for RGBA8 even with a float target, because reads always ask for GL_UNSIGNED_BYTE:
  // 1280x720 gives 3,686,400 bytes per buffer.
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(w) * h * kBytesPerPixel;
  for (GLuint buffer : pixelBuffers) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return true;
}

// Both pixel buffers are made together, so testing the first one covers both. Clearing the
// counters makes a recreated framebuffer start with an empty read-back queue.
void HostFramebuffer::Destroy() {
  if (pixelBuffers[0]) glDeleteBuffers(2, pixelBuffers);
  if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  if (colorTexture) glDeleteTextures(1, &colorTexture);
  pixelBuffers[0] = pixelBuffers[1] = 0;
  framebuffer = colorTexture = 0;
  queuedReads = nextRead = 0;
}

// A synchronous copy, converted to RGBA8 whatever the colour texture holds. GL returns the bottom
// row first, so rows are flipped only for a caller that wants the top row first.
void HostFramebuffer::ReadBack(std::uint8_t* rgba, bool topRowFirst) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
               GL_UNSIGNED_BYTE, rgba);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  if (topRowFirst) FlipRows(rgba, width, height);
}

// The caller keeps no more than ReadBacksInFlight() reads queued, because FinishReadBack can only
// tell one queued read from two.
void HostFramebuffer::StartReadBack() {
  if (!pixelBuffers[0]) {
    // Read in FinishReadBack, before the next frame is drawn over it.
    ++queuedReads;
    return;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffers[nextRead]);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // With a pack buffer bound, the null pointer is an offset of 0 into that buffer, so the call can
  // return before the pixels have arrived.
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Alternates 0, 1, 0, ..., so the next frame goes into the other buffer.
  nextRead ^= 1u;
  ++queuedReads;
}

// Trace: two starts from nextRead 0 fill buffer 0, then buffer 1, leaving nextRead 0 and
// queuedReads 2, so the oldest is buffer 0. After that read, queuedReads is 1 and the oldest is
// nextRead ^ 1 = 1. Rows come out bottom first.
bool HostFramebuffer::FinishReadBack(std::uint8_t* rgba) {
  if (queuedReads == 0) return false;
  // Here the framebuffer itself is read, so this must run before the next frame is drawn into it.
  if (!pixelBuffers[0]) {
    ReadBack(rgba, false);
    --queuedReads;
    return true;
  }
  // With two queued the oldest is the one StartReadBack fills next; with one, the other.
  const unsigned oldest = queuedReads == 2 ? nextRead : nextRead ^ 1u;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * kBytesPerPixel;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffers[oldest]);
  // Mapping waits until the queued copy into this buffer has finished. When mapping fails, rgba is
  // left untouched and the result is false.
  const void* mapped =
      glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
  if (mapped) std::memcpy(rgba, mapped, bytes);
  glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // The count drops even when mapping failed, so that frame's read is dropped rather than retried.
  --queuedReads;
  return mapped != nullptr;
}

// The vertex array holds no attributes. A core-profile context needs one bound for glDrawArrays,
// and the shader derives its corners from gl_VertexID.
bool PassThroughCopy::Create(std::string* error) {
  Destroy();
  std::string reason;
  program = glhost::BuildProgram(kCopyVertexSource, kCopyFragmentSource, &reason);
  if (!program) {
    *error = "the copy shader does not build: " + reason;
    return false;
  }
  glGenVertexArrays(1, &vertexArray);
  return true;
}

// Example: a 1000-wide picture in a 1024-wide hardware texture gives MaxUV.x = 1000/1024 ≈ 0.977.
// Program, texture and vertex array are unbound afterwards, but the target framebuffer stays
// bound.
void PassThroughCopy::Draw(const TextureInfo& input, std::uint32_t framebuffer) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, static_cast<GLsizei>(input.hardwareWidth),
             static_cast<GLsizei>(input.hardwareHeight));
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, input.handle);
  // Uniform locations are looked up by name on every draw.
  glUniform1i(glGetUniformLocation(program, "InputTexture"), 0);
  glUniform2f(glGetUniformLocation(program, "MaxUV"),
              static_cast<float>(input.width) / static_cast<float>(input.hardwareWidth),
              static_cast<float>(input.height) / static_cast<float>(input.hardwareHeight));
  glBindVertexArray(vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

void PassThroughCopy::Destroy() {
  if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
  if (program) glDeleteProgram(program);
  vertexArray = 0;
  program = 0;
}

// Example: a texture limit of 16384, a renderbuffer limit of 8192 and a 16384x16384 viewport give
// 8192. A zero or negative limit gives 0.
std::uint32_t MaximumFramebufferSide() {
  GLint texture = 0, renderbuffer = 0;
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  const GLint side = std::min({texture, renderbuffer, viewport[0], viewport[1]});
  return side > 0 ? static_cast<std::uint32_t>(side) : 0;
}

// Both sides must fit, for example "--size is 20000x100, larger than this renderer's maximum of
// 16384 pixels a side". A maximum of 0 makes every size fail.
std::string CheckFramebufferSize(const std::string& what, std::uint32_t width,
                                 std::uint32_t height) {
  const std::uint32_t maximum = MaximumFramebufferSide();
  if (width <= maximum && height <= maximum) return "";
  return what + " is " + std::to_string(width) + "x" + std::to_string(height) +
         ", larger than this renderer's maximum of " + std::to_string(maximum) + " pixels a side";
}

bool IsSoftwareRenderer() {
  // A null renderer string gives false, so the renderer is then treated as a GPU.
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!renderer) return false;
  const std::string name = renderer;
  return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos;
}

// Each glGetError call returns and clears one flag. Up to kMaxGLErrors codes are joined as hex,
// for example "0x0500, 0x0502".
std::string TakeGLErrors() {
  std::string errors;
  for (int i = 0; i < kMaxGLErrors; ++i) {
    const GLenum code = glGetError();
    if (code == GL_NO_ERROR) break;
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", code);
    if (!errors.empty()) errors += ", ";
    errors += text;
  }
  return errors;
}

}  // namespace plughost
