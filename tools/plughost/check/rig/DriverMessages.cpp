/*
 * Collects the driver's GL error messages from its debug output for as long as a DriverMessages
 * lives. The constructor hooks up the callback only when the driver provides
 * glDebugMessageCallback, and Take drains what was collected.
 */
#include "tools/plughost/check/rig/DriverMessages.h"

#include <GL/glew.h>

namespace plughost::check {

namespace {

// More messages than this between two Takes are counted, not kept (a module may raise one per
// pixel row).
constexpr std::size_t kMostKept = 8;

void GLAPIENTRY Collect(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                        const GLchar* message, const void* user) {
  (void)source;
  (void)id;
  (void)severity;
  // Only error-type messages are kept; other debug types and null texts are ignored.
  if (type != GL_DEBUG_TYPE_ERROR || !message) return;
  auto* messages = static_cast<std::vector<std::string>*>(const_cast<void*>(user));
  // The first 8 messages are kept as they are and the ninth becomes "...". From then on the size
  // is 9, so every further message is dropped until Take clears them.
  if (messages->size() > kMostKept) return;
  // A positive length bounds the text; otherwise the text is read up to its terminator.
  std::string text = length > 0 ? std::string(message, static_cast<std::size_t>(length)) : message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  messages->push_back(messages->size() == kMostKept ? "..." : text);
}

}  // namespace

DriverMessages::DriverMessages() {
  if (!glDebugMessageCallback) return;
  outputWasOn = glIsEnabled(GL_DEBUG_OUTPUT);
  synchronousWasOn = glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(Collect, &messages);
  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  listening = true;
}

DriverMessages::~DriverMessages() {
  if (!listening) return;
  glDebugMessageCallback(nullptr, nullptr);
  // Each capability is turned off only if it was off before, so any that were already on stay on.
  if (!outputWasOn) glDisable(GL_DEBUG_OUTPUT);
  if (!synchronousWasOn) glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
}

std::string DriverMessages::Take() {
  std::string text;
  for (const std::string& message : messages) text += (text.empty() ? "" : "; ") + message;
  messages.clear();
  return text;
}

}  // namespace plughost::check
