// The window of `plughost live`: a resizable GLFW window with an OpenGL 4.1 core context
// (current on the calling thread, GLEW loaded), full screen on the primary monitor on request,
// the module's picture shown letterboxed, and the keys the user pressed kept until asked for.
// It owns every callback of the window: sizes, pointer, focus and buttons are kept from the
// events (reading them asks the window system nothing), and keyboard, text, wheel and focus
// events are handed on to one listener (the panel). Needs an X display
// (glcontext::HeadlessDisplay) before Open on Linux.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "host/HostInterface.h"
#include "tools/plughost/gl/PassThroughCopy.h"

struct GLFWwindow;

namespace plughost {

// What the window hands on of its events, as GLFW reports them.
class WindowEventListener {
 public:
  virtual void OnKeyEvent(int key, int scancode, int action, int mods) = 0;
  virtual void OnCharacter(unsigned int codepoint) = 0;
  virtual void OnScroll(double x, double y) = 0;
  virtual void OnFocus(bool focused) = 0;

 protected:
  ~WindowEventListener() = default;
};

// The pointer as the window's events left it.
struct PointerState {
  double x = 0.0, y = 0.0;  // in screen units from the window's top left
  bool inside = false;      // over the window
  bool focused = false;     // the window has the keyboard
  // Buttons pressed since TakePointer was last called, held or not: a click shorter than a
  // frame still counts.
  bool pressed[8] = {};
};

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
  // Hands keyboard, text, wheel and focus events to `listener` (null: to no one).
  void SetEventListener(WindowEventListener* listener) { eventListener = listener; }
  // The pointer's state; clears the presses it reports.
  PointerState TakePointer();
  // True while `button` is held down.
  bool ButtonHeld(int button) const;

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
  static LiveWindow& Of(GLFWwindow* handle);
  void InstallCallbacks();
  static void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);
  // Binds the window's framebuffer with a state in which drawing covers what it is meant to.
  void PrepareToDraw();

  GLFWwindow* window = nullptr;
  bool glfwStarted = false;
  bool textInputActive = false;
  int width = 0, height = 0, framebufferWidth = 0, framebufferHeight = 0;
  std::deque<int> keys;
  WindowEventListener* eventListener = nullptr;
  PointerState pointer;
  PassThroughCopy copy;
  int windowedX = 0, windowedY = 0, windowedWidth = 0, windowedHeight = 0;
};

}  // namespace plughost
