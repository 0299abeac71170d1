/*
 * Implements the live window on GLFW. Open starts GLFW, creates the 4.1 core window, records its
 * first sizes and pointer state, installs the callbacks, makes the context current, and then loads
 * GL entry points and creates the copy used for drawing. The callbacks find this object through
 * the window's user pointer: they update the cached sizes, the pointer and the key queue, or
 * forward events to the listener. The loop reads these after PollEvents. ShowPicture resets GL
 * state and draws the picture letterboxed through the copy, and Present swaps buffers. Close can
 * run after a partly finished Open, since each of its steps checks what was done.
 */
#include "tools/plughost/live/LiveWindow.h"

#include <GL/glew.h>
// GLEW's header comes first; GLFW then adds no GL header of its own.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <iterator>

#include "client/HostGLState.h"
#include "tools/glcontext/EntryPoints.h"
#include "tools/glcontext/GLContext.h"

namespace plughost {

namespace {

// glfwGetError clears the pending error as it reports it, and the description stays null when
// there was none.
std::string LastGlfwError() {
  const char* description = nullptr;
  glfwGetError(&description);
  return description ? description : "no reason given";
}

}  // namespace

bool LiveWindow::Open(const std::string& title, std::uint32_t requestedWidth,
                      std::uint32_t requestedHeight, bool fullScreen, int swapInterval,
                      std::string* error) {
  if (!glfwInit()) {
    *error = "cannot start GLFW: " + LastGlfwError();
    return false;
  }
  // This is recorded before anything else can fail, so that Close terminates GLFW even when window
  // creation fails.
  glfwStarted = true;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  // Nothing is drawn into the window with depth or stencil, and without them a software
  // renderer copies the picture in straight.
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  window = glfwCreateWindow(static_cast<int>(requestedWidth), static_cast<int>(requestedHeight),
                            title.c_str(), nullptr, nullptr);
  if (!window) {
    *error = "cannot open a window with an OpenGL 4.1 core context: " + LastGlfwError();
    return false;
  }
  // The user pointer must be set before the callbacks are installed, since every callback finds
  // this object through it.
  glfwSetWindowUserPointer(window, this);
  // Sizes and pointer state are read once here; after this, only the callbacks update them.
  glfwGetWindowSize(window, &width, &height);
  glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
  pointer.focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
  pointer.inside = glfwGetWindowAttrib(window, GLFW_HOVERED) != 0;
  glfwGetCursorPos(window, &pointer.x, &pointer.y);
  InstallCallbacks();
  // The context must be current before entry points are loaded and before the copy creates GL
  // objects. glfwSwapInterval also acts on the current context.
  glfwMakeContextCurrent(window);
  if (!glcontext::LoadEntryPoints(error)) return false;
  // glfwTerminate would otherwise unload the driver before the leak checker runs at exit.
  glcontext::KeepDriverLibrariesLoaded();
  if (!copy.Create(error)) return false;
  glfwSwapInterval(swapInterval);
  // Full screen is entered last, once the windowed position and size exist to be saved.
  if (fullScreen) ToggleFullScreen();
  return true;
}

void LiveWindow::Close() {
  if (window) {
    // The copy's GL objects belong to this context, so it is made current before they are deleted.
    glfwMakeContextCurrent(window);
    copy.Destroy();
    glfwDestroyWindow(window);
  }
  window = nullptr;
  if (glfwStarted) glfwTerminate();
  glfwStarted = false;
}

LiveWindow& LiveWindow::Of(GLFWwindow* handle) {
  // This relies on the user pointer set in Open; the callbacks below are installed only on that
  // window.
  return *static_cast<LiveWindow*>(glfwGetWindowUserPointer(handle));
}

void LiveWindow::InstallCallbacks() {
  glfwSetKeyCallback(window, OnKey);
  glfwSetWindowSizeCallback(window, [](GLFWwindow* handle, int newWidth, int newHeight) {
    Of(handle).width = newWidth;
    Of(handle).height = newHeight;
  });
  glfwSetFramebufferSizeCallback(window, [](GLFWwindow* handle, int newWidth, int newHeight) {
    Of(handle).framebufferWidth = newWidth;
    Of(handle).framebufferHeight = newHeight;
  });
  glfwSetCursorPosCallback(window, [](GLFWwindow* handle, double x, double y) {
    Of(handle).pointer.x = x;
    Of(handle).pointer.y = y;
  });
  glfwSetCursorEnterCallback(
      window, [](GLFWwindow* handle, int entered) { Of(handle).pointer.inside = entered != 0; });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* handle, int button, int action, int) {
    PointerState& pointer = Of(handle).pointer;
    if (action == GLFW_PRESS && button >= 0 &&
        button < static_cast<int>(std::size(pointer.pressed))) {
      pointer.pressed[button] = true;
    }
  });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* handle, int focused) {
    LiveWindow& self = Of(handle);
    self.pointer.focused = focused != 0;
    if (self.eventListener) self.eventListener->OnFocus(focused != 0);
  });
  glfwSetCharCallback(window, [](GLFWwindow* handle, unsigned int codepoint) {
    if (Of(handle).eventListener) Of(handle).eventListener->OnCharacter(codepoint);
  });
  glfwSetScrollCallback(window, [](GLFWwindow* handle, double x, double y) {
    if (Of(handle).eventListener) Of(handle).eventListener->OnScroll(x, y);
  });
}

PointerState LiveWindow::TakePointer() {
  // The state is copied before the presses are cleared, so each press is reported exactly once.
  const PointerState state = pointer;
  for (bool& press : pointer.pressed) press = false;
  return state;
}

bool LiveWindow::ButtonHeld(int button) const {
  // This asks GLFW directly, because the cached presses also include buttons already released.
  return glfwGetMouseButton(window, button) == GLFW_PRESS;
}

bool LiveWindow::PollEvents() {
  glfwPollEvents();
  return !glfwWindowShouldClose(window);
}

bool LiveWindow::TakeKey(int* key) {
  if (keys.empty()) return false;
  *key = keys.front();
  keys.pop_front();
  return true;
}

void LiveWindow::OnKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
  // Unlike Of, this checks for a null user pointer, so a key event that arrives before setup is
  // ignored.
  auto* self = static_cast<LiveWindow*>(glfwGetWindowUserPointer(window));
  if (!self) return;
  // The listener sees every key action (press, repeat and release), even while a text box has the
  // keys.
  if (self->eventListener) self->eventListener->OnKeyEvent(key, scancode, action, mods);
  // Only presses are queued; repeats and releases never reach TakeKey.
  if (action != GLFW_PRESS) return;
  // Keys typed into a text box belong to the box (Escape there leaves the box).
  if (self->textInputActive) return;
  self->keys.push_back(key);
}

void LiveWindow::ToggleFullScreen() {
  // A window with a monitor is full screen, and it returns to the position and size saved when it
  // went full screen.
  if (glfwGetWindowMonitor(window)) {
    glfwSetWindowMonitor(window, nullptr, windowedX, windowedY, windowedWidth, windowedHeight,
                         GLFW_DONT_CARE);
    return;
  }
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  // Without a primary monitor or a video mode, the window stays windowed.
  if (!mode) return;
  // The windowed geometry is saved before switching so that the next toggle can restore it.
  glfwGetWindowPos(window, &windowedX, &windowedY);
  glfwGetWindowSize(window, &windowedWidth, &windowedHeight);
  // The monitor's current mode is used, so entering full screen does not change the display mode.
  glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

// Negative framebuffer sizes are clamped to 0 before the unsigned viewport is built.
void LiveWindow::PrepareToDraw() {
  // Whatever a module left set that would clip, mask, blend or cull the picture is put back.
  client::ResetGLState(0, {0, 0, static_cast<std::uint32_t>(std::max(framebufferWidth, 0)),
                           static_cast<std::uint32_t>(std::max(framebufferHeight, 0))});
}

void LiveWindow::ShowBlack() {
  PrepareToDraw();
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void LiveWindow::ShowPicture(const TextureInfo& picture) {
  const int windowWidth = framebufferWidth, windowHeight = framebufferHeight;
  // A zero-sized framebuffer or an empty picture leaves nothing to scale, so both fall back to
  // black.
  if (windowWidth <= 0 || windowHeight <= 0 || picture.width == 0 || picture.height == 0) {
    ShowBlack();
    return;
  }
  // The smaller ratio makes the whole picture fit. For example, 1280x720 in a 1000x1000
  // framebuffer gives scale 0.78125 and a shown size of 1000x563.
  const double scale = std::min(static_cast<double>(windowWidth) / picture.width,
                                static_cast<double>(windowHeight) / picture.height);
  // Adding 0.5 rounds to the nearest pixel, and the max keeps even a tiny result at least one
  // pixel wide.
  const int shownWidth = std::max(1, static_cast<int>(picture.width * scale + 0.5));
  const int shownHeight = std::max(1, static_cast<int>(picture.height * scale + 0.5));
  PrepareToDraw();
  // Bars only where the picture leaves some of the window uncovered.
  if (shownWidth != windowWidth || shownHeight != windowHeight) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Host framebuffers keep their first row at the bottom, as the window's does.
  const ViewportRect where{static_cast<std::uint32_t>((windowWidth - shownWidth) / 2),
                           static_cast<std::uint32_t>((windowHeight - shownHeight) / 2),
                           static_cast<std::uint32_t>(shownWidth),
                           static_cast<std::uint32_t>(shownHeight)};
  // The offsets halve the leftover rounding down, so in the 1000x563 example the picture starts
  // 218 rows up and the top bar gets 219 rows.
  copy.DrawInto(picture, 0, where);
}

void LiveWindow::Present() {
  // Depending on the swap interval given to Open, this may wait for the display's refresh.
  glfwSwapBuffers(window);
}

int LiveWindow::RefreshRate() const {
  // The window has a monitor only in full screen; while windowed, the primary monitor's rate is
  // reported instead.
  GLFWmonitor* monitor = window ? glfwGetWindowMonitor(window) : nullptr;
  if (!monitor) monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  // A rate of 0 or less becomes 0.
  return mode && mode->refreshRate > 0 ? mode->refreshRate : 0;
}

}  // namespace plughost
