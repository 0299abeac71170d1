// The control panel of `plughost live`, drawn with Dear ImGui over the picture and built only
// from the modules' answers: a slider per float parameter with the module's own display text
// beside it, a checkbox per boolean, a drop-down per option list with its element names, a
// text box per text parameter, and Reset to the defaults. Every change is written to the
// instance (WriteParameter) and every value shown is the instance's own (ReadParameter). A
// chain has one section per link: a header with the link's name, and under it that instance's
// parameters and its own Reset; a single module's parameters stand without a header. Below
// the parameters: the status of the run. The key list is drawn on request.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/InstanceSession.h"
#include "client/PluginModule.h"
#include "host/HostInterface.h"
#include "tools/glcontext/Framebuffer.h"
#include "tools/plughost/gl/PassThroughCopy.h"
#include "tools/plughost/live/LiveWindow.h"

struct ImDrawData;
struct GLFWcursor;

namespace plughost {

// The keys of the window, one per line: shared by the key list and --help.
extern const char kLiveKeys[];

// One instance's part of the panel.
struct PanelSection {
  std::string title;  // the header of a chain's link; unused for a single module
  client::InstanceSession* instance = nullptr;
};

struct LiveStatus {
  std::string moduleName;
  std::string source;
  std::uint64_t frame = 0;  // frames shown while the source was playing
  double framesPerSecond = 0.0;
  double frameRateCap = 0.0;       // the most frames a second live draws; 0: no cap
  double drawMilliseconds = -1.0;  // the module's DrawFrame as GL measured it; < 0 unknown
  std::uint64_t dropped = 0;
  bool paused = false;
  std::string recording;  // the file being recorded, or empty
  std::string lastLog;    // the module's last log line
  std::string problem;    // a failed reload, DrawFrame or source, or empty
  std::string notice;     // the last thing plughost did (snapshot written, ...)
};

class LivePanel : public WindowEventListener {
 public:
  LivePanel() = default;
  ~LivePanel() { Stop(); }
  LivePanel(const LivePanel&) = delete;
  LivePanel& operator=(const LivePanel&) = delete;

  // Attaches to the window (whose GL context is current), which hands it its events from then
  // until Stop.
  bool Start(LiveWindow& window, std::string* error);
  void Stop();

  // Draws the panel (when `showPanel`) with a section per entry of `sections`, and the key list
  // (when `showKeys`), into the window's framebuffer. While they look as they did the frame
  // before, their last drawing is laid over the picture again instead of being drawn anew.
  void Draw(const std::vector<PanelSection>& sections, const LiveStatus& status, bool showPanel,
            bool showKeys);
  // True while a text box has the keyboard.
  bool Typing() const;
  // Forgets the text being edited in section `section`, whose instance was swapped for a new
  // build's.
  void Forget(std::size_t section);

 private:
  void OnKeyEvent(int key, int scancode, int action, int mods) override;
  void OnCharacter(unsigned int codepoint) override;
  void OnScroll(double x, double y) override;
  void OnFocus(bool focused) override;
  void CreateCursors();
  void StartInputFrame();
  void ShowWantedCursor();
  void DrawSection(std::size_t index, const PanelSection& section, bool withHeader);
  void DrawParameter(std::size_t section, client::InstanceSession& instance,
                     const client::ParameterInfo& parameter);
  // Draws what was laid out into the window through `drawing`.
  void DrawThroughCache(ImDrawData* data);

  bool started = false;
  LiveWindow* window = nullptr;  // while started
  double lastFrameTime = 0.0;
  static constexpr int kCursorShapes = 9;   // ImGuiMouseCursor_COUNT
  GLFWcursor* cursors[kCursorShapes] = {};  // by ImGuiMouseCursor
  int cursorShown = 0;                      // ImGuiMouseCursor_Arrow
  // The last drawing: the part of the window it covers, kept as premultiplied RGBA, and a
  // fingerprint of what it was drawn from.
  glcontext::Framebuffer drawing;
  ViewportRect drawingArea{0, 0, 0, 0};
  std::uint64_t drawingFingerprint = 0;
  PassThroughCopy copy;
  struct TextBox {
    std::vector<char> characters;
    bool editing = false;  // the user is typing in it: the instance's value is not shown
  };
  std::map<std::pair<std::size_t, std::uint32_t>, TextBox> textBoxes;  // by section, parameter
};

}  // namespace plughost
