// The window of `plughost live`: a resizable GLFW window with an OpenGL 4.1 core context
// (current on the calling thread, GLEW loaded), full screen on the primary monitor on request,
// the module's picture shown letterboxed, and the keys the user pressed kept until asked for.
// Needs an X display (glcontext::HeadlessDisplay) before Open on Linux.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "host/HostInterface.h"
#include "tools/plughost/PassThroughCopy.h"

struct GLFWwindow;

namespace plughost {

class LiveWindow {
 public:
  LiveWindow() = default;
  ~LiveWindow() { Close(); }
  LiveWindow(const LiveWindow&) = delete;
  LiveWindow& operator=(const LiveWindow&) = delete;

  // A window of about `requestedWidth` x `requestedHeight` pixels titled `title`. With
  // `swapInterval` 0 buffer swaps do not wait for the display's refresh. False with one line of
  // reason.
  bool Open(const std::string& title, std::uint32_t requestedWidth, std::uint32_t requestedHeight,
            bool fullScreen, int swapInterval, std::string* error);
  void Close();
  GLFWwindow* Handle() const { return window; }
  // The window's size in screen units and its framebuffer's in pixels, as the window system
  // last reported them (kept from its events, so that reading them asks the X server nothing).
  int Width() const { return width; }
  int Height() const { return height; }
  int FramebufferWidth() const { return framebufferWidth; }
  int FramebufferHeight() const { return framebufferHeight; }

  // Handles the window system's events; false once the user asked to close the window.
  bool PollEvents();
  // The keys pressed since the last call, as GLFW key codes, oldest first. Keys typed into a
  // text box of the panel are not among them (the caller says so with `typing`).
  bool TakeKey(int* key);
  void SetTyping(bool typing) { textInputActive = typing; }

  void ToggleFullScreen();
  // Draws `picture` into the window, scaled to fit with black bars, upright, whatever state
  // the module left set. ShowBlack leaves the window black.
  void ShowPicture(const TextureInfo& picture);
  void ShowBlack();
  void Present();
  // The refresh rate of the monitor the window is on (the primary one while windowed), in
  // frames per second; 0 when the window system does not say.
  int RefreshRate() const;

 private:
  static void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);
  // Binds the window's framebuffer with a state in which drawing covers what it is meant to.
  void PrepareToDraw();

  GLFWwindow* window = nullptr;
  bool glfwStarted = false;
  bool textInputActive = false;
  int width = 0, height = 0, framebufferWidth = 0, framebufferHeight = 0;
  std::deque<int> keys;
  PassThroughCopy copy;
  int windowedX = 0, windowedY = 0, windowedWidth = 0, windowedHeight = 0;
};

}  // namespace plughost
