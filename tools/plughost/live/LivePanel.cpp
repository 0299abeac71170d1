/*
 * Draws the live control panel with Dear ImGui over the window's picture, taking ImGui's input
 * from the state the window's events left instead of the GLFW backend's own frame start. Start
 * builds the context, both backends and the copy pass, then registers the panel as the window's
 * event listener; Stop undoes this in reverse, and Draw does nothing outside that span. Each Draw
 * lays out the panel and the key list, renders them, and hashes the resulting draw lists. When the
 * hash matches the last one, the cached premultiplied drawing is only laid over the window again;
 * otherwise the covered box is first drawn anew into the cache. Text parameters keep an edit
 * buffer per section and parameter, so typing is not overwritten by the instance's value; Forget
 * and Reset drop those buffers.
 */
#include "tools/plughost/live/LivePanel.h"

#include <GL/glew.h>
// GLEW's header comes first; GLFW then adds no GL header of its own.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "host/HostInterface.h"
#include "tools/plughost/chain/ParameterSettings.h"

namespace plughost {

// Every line is indented and ends in a newline, so TextUnformatted shows the list as it stands.
const char kLiveKeys[] =
    "  Space     pause or resume the sources (every input)\n"
    "  S         write a snapshot (PNG of the last module's picture at render size)\n"
    "  R         start or stop recording a video\n"
    "  F         full screen on or off\n"
    "  Tab       hide or show the panel\n"
    "  H or F1   show or hide this key list\n"
    "  Q or Esc  quit\n";

namespace {

// Both the panel's first width and the position where the status lines wrap.
constexpr float kPanelWidth = 380.0f;
// The size of each text box's buffer: text longer than 1023 characters is cut when copied in,
// keeping one byte for the terminator.
constexpr std::size_t kTextCapacity = 1024;

// Text parameters get their default text through WriteText; every other parameter, whatever its
// type, gets its default value through WriteFloat.
void ResetParameters(client::InstanceSession& instance) {
  for (const client::ParameterInfo& parameter : instance.Module().Parameters()) {
    if (parameter.textValued) {
      instance.WriteText(parameter.id, parameter.defaultText.c_str());
    } else {
      instance.WriteFloat(parameter.id, parameter.defaultValue);
    }
  }
}

// The lines under the parameters: frame rate, DrawFrame time, drops, source, recording, and the
// last log line, notice and problem.
void DrawRunStatus(const LiveStatus& status) {
  // A cap of 0 means none; %g prints a cap such as 60 without trailing zeros.
  if (status.frameRateCap > 0.0) {
    ImGui::Text("%.1f fps (cap %g)   frame %llu%s", status.framesPerSecond, status.frameRateCap,
                static_cast<unsigned long long>(status.frame), status.paused ? "   paused" : "");
  } else {
    ImGui::Text("%.1f fps (no cap)   frame %llu%s", status.framesPerSecond,
                static_cast<unsigned long long>(status.frame), status.paused ? "   paused" : "");
  }
  // A negative time is the status's way of saying the driver gave no measurement.
  if (status.drawMilliseconds >= 0.0) {
    ImGui::Text("DrawFrame %.2f ms", status.drawMilliseconds);
  } else {
    ImGui::TextDisabled("DrawFrame time not measured by this driver");
  }
  ImGui::Text("dropped source frames %llu", static_cast<unsigned long long>(status.dropped));
  ImGui::Text("source: %s", status.source.c_str());
  if (!status.recording.empty()) {
    ImGui::TextColored(ImVec4(1.0f, 0.35f, 0.35f, 1.0f), "recording %s", status.recording.c_str());
  }
  // Long log lines, notices and problems wrap at the panel's width instead of widening the
  // auto-resized window.
  ImGui::PushTextWrapPos(kPanelWidth);
  if (!status.lastLog.empty()) ImGui::TextDisabled("log: %s", status.lastLog.c_str());
  if (!status.notice.empty()) ImGui::TextWrapped("%s", status.notice.c_str());
  if (!status.problem.empty()) {
    ImGui::TextColored(ImVec4(1.0f, 0.6f, 0.2f, 1.0f), "%s", status.problem.c_str());
  }
  ImGui::PopTextWrapPos();
}

// The key list, centred in the window.
void DrawKeyList() {
  // DisplaySize comes from StartInputFrame; the 0.5 pivot puts the window's centre on this point,
  // and ImGuiCond_Always centres it again after every resize.
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(size.x * 0.5f, size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::Begin(
      "Keys", nullptr,
      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove);
  ImGui::TextUnformatted(kLiveKeys);
  ImGui::End();
}

// An FNV-1a hash of what a drawing is made from: two frames that hash alike draw alike.
class DrawingFingerprint {
 public:
  void Mix(const void* bytes, std::size_t size) {
    const auto* byte = static_cast<const unsigned char*>(bytes);
    // FNV-1a: each byte is XORed in, then the value is multiplied by the 64-bit FNV prime,
    // wrapping modulo 2^64.
    for (std::size_t i = 0; i < size; ++i) value = (value ^ byte[i]) * 1099511628211ull;
  }
  std::uint64_t Value() const { return value; }

 private:
  std::uint64_t value = 14695981039346656037ull;
};

// Mixes the bytes of every vertex and index, and each command's clip rectangle, texture, vertex
// and index offsets and element count, list by list in order.
void MixDrawLists(const ImDrawData& data, DrawingFingerprint* fingerprint) {
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    fingerprint->Mix(list->VtxBuffer.Data,
                     static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    fingerprint->Mix(list->IdxBuffer.Data,
                     static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& command : list->CmdBuffer) {
      fingerprint->Mix(&command.ClipRect, sizeof command.ClipRect);
      fingerprint->Mix(&command.TextureId, sizeof command.TextureId);
      fingerprint->Mix(&command.VtxOffset, sizeof command.VtxOffset);
      fingerprint->Mix(&command.IdxOffset, sizeof command.IdxOffset);
      fingerprint->Mix(&command.ElemCount, sizeof command.ElemCount);
    }
  }
}

// A box of window pixels from the top left, [x0, x1) x [y0, y1).
struct PixelBox {
  // Half-open: x1 and y1 are one past the last covered pixel.
  int x0, y0, x1, y1;
};

// What the drawing covers, within the window: every triangle lies within the box of its
// corners. False when it covers nothing.
bool CoveredPixels(const ImDrawData& data, int windowWidth, int windowHeight, PixelBox* box) {
  // The bounds start inverted (left and top at the display's far edge, right and bottom at 0), so
  // with no vertices the box comes out empty and the function answers false.
  float left = data.DisplaySize.x, top = data.DisplaySize.y, right = 0.0f, bottom = 0.0f;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    for (const ImDrawVert& vertex : data.CmdLists[n]->VtxBuffer) {
      left = std::min(left, vertex.pos.x - data.DisplayPos.x);
      top = std::min(top, vertex.pos.y - data.DisplayPos.y);
      right = std::max(right, vertex.pos.x - data.DisplayPos.x);
      bottom = std::max(bottom, vertex.pos.y - data.DisplayPos.y);
    }
  }
  const float scaleX = data.FramebufferScale.x, scaleY = data.FramebufferScale.y;
  // Positions are relative to DisplayPos and scaled to framebuffer pixels; floor and ceil round
  // outward so partly covered pixels are kept, then the box is clamped to the window. Example: x
  // from 8.0 to 388.4 at scale 2 gives x0 16 and x1 777.
  box->x0 = std::max(0, static_cast<int>(std::floor(left * scaleX)));
  box->y0 = std::max(0, static_cast<int>(std::floor(top * scaleY)));
  box->x1 = std::min(windowWidth, static_cast<int>(std::ceil(right * scaleX)));
  box->y1 = std::min(windowHeight, static_cast<int>(std::ceil(bottom * scaleY)));
  return box->x1 > box->x0 && box->y1 > box->y0;
}

// Draws the lists into `drawing`, made anew when its size is not the box's, with the box's top
// left at the framebuffer's origin. Drawn over transparent black, the panel's blending leaves
// colour premultiplied by coverage: laid over the picture with (1, 1 - alpha) it gives what
// drawing it there directly gives.
void DrawIntoCache(ImDrawData* data, const PixelBox& box, glcontext::Framebuffer* drawing) {
  // Both are positive: the caller draws only when CoveredPixels answered true.
  const std::uint32_t width = static_cast<std::uint32_t>(box.x1 - box.x0);
  const std::uint32_t height = static_cast<std::uint32_t>(box.y1 - box.y0);
  if (drawing->width != width || drawing->height != height) {
    if (drawing->framebuffer) glcontext::DeleteFramebuffer(drawing);
    *drawing = glcontext::MakeFramebuffer(width, height, glcontext::ColorFormat::kRGBA8BlueFirst);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, drawing->framebuffer);
  // glClear obeys the scissor test, and the backend's last draw can leave it on with a smaller
  // rectangle; without this, stale pixels would survive outside it.
  glDisable(GL_SCISSOR_TEST);
  // Uncovered pixels stay at alpha 0, so laying the drawing over the picture leaves them
  // unchanged.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const float scaleX = data->FramebufferScale.x, scaleY = data->FramebufferScale.y;
  const ImVec2 displayPos = data->DisplayPos, displaySize = data->DisplaySize;
  // The display origin moves to the box's top left, converted back to ImGui units, so that corner
  // lands at the framebuffer's origin. Example: box x0 16 at scale 2 adds 8 to DisplayPos.x.
  data->DisplayPos = ImVec2(displayPos.x + static_cast<float>(box.x0) / scaleX,
                            displayPos.y + static_cast<float>(box.y0) / scaleY);
  // Half a pixel more so that the backend's size, truncated, is the framebuffer's.
  data->DisplaySize = ImVec2((static_cast<float>(width) + 0.5f) / scaleX,
                             (static_cast<float>(height) + 0.5f) / scaleY);
  ImGui_ImplOpenGL3_RenderDrawData(data);
  // The draw data is left as ImGui made it, for any later reader of it this frame.
  data->DisplayPos = displayPos;
  data->DisplaySize = displaySize;
}

// Lays the premultiplied drawing over the window's framebuffer at `area`.
void LayOverWindow(PassThroughCopy& copy, const glcontext::Framebuffer& drawing,
                   const ViewportRect& area) {
  // Framebuffer 0 is the window's own.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Premultiplied over: result = drawing + window × (1 − drawing's alpha).
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  copy.DrawInto(
      {drawing.width, drawing.height, drawing.width, drawing.height, drawing.colorTexture}, 0,
      area);
  // Leaves blending off and the blend function at plain replacement, so later draws into the
  // window are not blended.
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
}

}  // namespace

// Each failing step undoes the earlier ones in reverse; `window`, the listener and `started` are
// set only on success, so Stop after a failed Start does nothing.
bool LivePanel::Start(LiveWindow& liveWindow, std::string* error) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini in the user's folder
  ImGui::StyleColorsDark();
  // Makes the whole panel slightly see-through over the picture.
  ImGui::GetStyle().Alpha = 0.92f;
  // The backend maps keys and reaches the clipboard; the window keeps its callbacks and hands
  // the panel its events.
  if (!ImGui_ImplGlfw_InitForOpenGL(liveWindow.Handle(), false)) {
    ImGui::DestroyContext();
    *error = "cannot attach the panel to the window";
    return false;
  }
  if (!ImGui_ImplOpenGL3_Init("#version 410 core")) {
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    *error = "cannot draw the panel with this OpenGL";
    return false;
  }
  if (!copy.Create(error)) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    return false;
  }
  window = &liveWindow;
  // Registered only after every backend exists, so no forwarded event reaches a backend that is
  // not yet initialised.
  window->SetEventListener(this);
  CreateCursors();
  started = true;
  return true;
}

// Safe to call twice (the destructor calls it too) thanks to `started`. The listener goes first so
// no event reaches a backend being shut down, and the pointer's shape is reset before the cursors
// it may use are destroyed.
void LivePanel::Stop() {
  if (!started) return;
  window->SetEventListener(nullptr);
  glfwSetCursor(window->Handle(), nullptr);
  for (GLFWcursor*& cursor : cursors) {
    if (cursor) glfwDestroyCursor(cursor);
    cursor = nullptr;
  }
  window = nullptr;
  copy.Destroy();
  if (drawing.framebuffer) glcontext::DeleteFramebuffer(&drawing);
  // Together with the deleted framebuffer, this makes the first Draw after a new Start draw anew.
  drawingFingerprint = 0;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  started = false;
}

// The GLFW backend was initialised without callbacks, so each window event is handed to it here;
// events come only between Start and Stop, while `window` is set.
void LivePanel::OnKeyEvent(int key, int scancode, int action, int mods) {
  ImGui_ImplGlfw_KeyCallback(window->Handle(), key, scancode, action, mods);
}

void LivePanel::OnCharacter(unsigned int codepoint) {
  ImGui_ImplGlfw_CharCallback(window->Handle(), codepoint);
}

void LivePanel::OnScroll(double x, double y) {
  ImGui_ImplGlfw_ScrollCallback(window->Handle(), x, y);
}

void LivePanel::OnFocus(bool focused) {
  ImGui_ImplGlfw_WindowFocusCallback(window->Handle(), focused ? 1 : 0);
}

void LivePanel::CreateCursors() {
  static_assert(kCursorShapes == ImGuiMouseCursor_COUNT, "one cursor slot per Dear ImGui shape");
  // Only these five shapes are made; the other slots stay null and ShowWantedCursor shows the
  // arrow for them.
  cursors[ImGuiMouseCursor_Arrow] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
  cursors[ImGuiMouseCursor_TextInput] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
  cursors[ImGuiMouseCursor_ResizeNS] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
  cursors[ImGuiMouseCursor_ResizeEW] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
  cursors[ImGuiMouseCursor_Hand] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
  // Recorded as shown, so ShowWantedCursor makes no GLFW call until ImGui asks for another shape.
  cursorShown = ImGuiMouseCursor_Arrow;
}

// Dear ImGui's input for the coming frame from the state the window's events left: sizes,
// pointer, buttons. Its GLFW backend's own frame start would ask the X server four times a frame
// (window size, framebuffer size, focus, pointer), about half a millisecond on a shared
// software-rendered display.
void LivePanel::StartInputFrame() {
  const int width = window->Width(), height = window->Height();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  // A zero-sized (minimised) window keeps the last scale instead of dividing by zero.
  if (width > 0 && height > 0) {
    io.DisplayFramebufferScale =
        ImVec2(static_cast<float>(window->FramebufferWidth()) / static_cast<float>(width),
               static_cast<float>(window->FramebufferHeight()) / static_cast<float>(height));
  }
  const double now = glfwGetTime();
  // On the first frame, or when the clock has not advanced, 1/60 s is used, since ImGui requires a
  // positive DeltaTime.
  io.DeltaTime = lastFrameTime > 0.0 && now > lastFrameTime
                     ? static_cast<float>(now - lastFrameTime)
                     : 1.0f / 60.0f;
  lastFrameTime = now;
  const PointerState pointer = window->TakePointer();
  for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
    // A press taken since the last frame counts even if the button is no longer held, so a click
    // shorter than a frame is not lost.
    io.MouseDown[button] = pointer.pressed[button] || window->ButtonHeld(button);
  }
  // -FLT_MAX is ImGui's position for "no pointer".
  io.MousePos = pointer.inside || pointer.focused
                    ? ImVec2(static_cast<float>(pointer.x), static_cast<float>(pointer.y))
                    : ImVec2(-FLT_MAX, -FLT_MAX);
  ShowWantedCursor();
}

// The pointer's shape, set only when Dear ImGui wants another.
void LivePanel::ShowWantedCursor() {
  const ImGuiMouseCursor wanted = ImGui::GetMouseCursor();
  if (wanted == cursorShown) return;
  cursorShown = wanted;
  GLFWwindow* handle = window->Handle();
  // Hidden when ImGui wants no cursor or draws its own.
  if (wanted == ImGuiMouseCursor_None || ImGui::GetIO().MouseDrawCursor) {
    glfwSetInputMode(handle, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    return;
  }
  // A shape out of range or without a created cursor falls back to the arrow.
  const bool known = wanted >= 0 && wanted < ImGuiMouseCursor_COUNT && cursors[wanted];
  glfwSetCursor(handle, known ? cursors[wanted] : cursors[ImGuiMouseCursor_Arrow]);
  glfwSetInputMode(handle, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

bool LivePanel::Typing() const {
  // Without Start there is no ImGui context to ask.
  return started && ImGui::GetIO().WantTextInput;
}

void LivePanel::Forget(std::size_t section) {
  for (auto box = textBoxes.begin(); box != textBoxes.end();) {
    // Boxes are keyed by (section, parameter id); the next DrawParameter creates the erased ones
    // anew and fills them from the instance.
    box = box->first.first == section ? textBoxes.erase(box) : std::next(box);
  }
}

void LivePanel::DrawParameter(std::size_t section, client::InstanceSession& instance,
                              const client::ParameterInfo& parameter) {
  // Parameter ids keep widgets with equal labels apart within the section's ID scope pushed by
  // DrawSection.
  ImGui::PushID(static_cast<int>(parameter.id));
  const char* label = parameter.name.empty() ? "(unnamed)" : parameter.name.c_str();
  // Defaults preset, so a failed ReadValue still shows a value, marked "(no answer)" further down.
  float value = parameter.defaultValue;
  std::string text = parameter.defaultText;
  const bool answered = instance.ReadValue(parameter, &value, &text);
  if (parameter.textValued) {
    TextBox& box = textBoxes[{section, parameter.id}];
    // Refilled from the instance every frame unless the user is typing in it, so the module's
    // changes show without overwriting an edit in progress.
    if (box.characters.empty() || !box.editing) {
      box.characters.assign(kTextCapacity, '\0');
      // The last byte stays zero from assign, so the buffer is always terminated.
      std::strncpy(box.characters.data(), text.c_str(), kTextCapacity - 1);
    }
    // InputText answers true on each edit, so every keystroke is written to the instance.
    if (ImGui::InputText(label, box.characters.data(), box.characters.size())) {
      instance.WriteText(parameter.id, box.characters.data());
    }
    // Read right after InputText, so it concerns this box.
    box.editing = ImGui::IsItemActive();
  } else if (parameter.type == ParamTypeBoolean) {
    bool on = value > 0.5f;
    if (ImGui::Checkbox(label, &on)) instance.WriteFloat(parameter.id, on ? 1.0f : 0.0f);
  } else if (parameter.type == ParamTypeOption && !parameter.elements.empty()) {
    // Shows the element nearest the value; ties keep the earlier one. Example: elements 0, 1, 2
    // with value 1.4 show element 1.
    std::size_t current = 0;
    for (std::size_t i = 0; i < parameter.elements.size(); ++i) {
      if (std::abs(parameter.elements[i].value - value) <
          std::abs(parameter.elements[current].value - value)) {
        current = i;
      }
    }
    if (ImGui::BeginCombo(label, parameter.elements[current].name.c_str())) {
      for (std::size_t i = 0; i < parameter.elements.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const bool chosen = i == current;
        // Choosing the element already shown writes nothing.
        if (ImGui::Selectable(parameter.elements[i].name.c_str(), chosen) && !chosen) {
          instance.WriteFloat(parameter.id, parameter.elements[i].value);
        }
        if (chosen) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  } else {
    // Unit floats, and any other float-valued type, over the range the module gives.
    float minimum = parameter.rangeMinimum, maximum = parameter.rangeMaximum;
    // The negated test also catches NaN bounds; such a range becomes 0 to 1.
    if (!(maximum > minimum)) minimum = 0.0f, maximum = 1.0f;
    const std::string shown = instance.DisplayText(parameter.id);
    // The narrower slider leaves room for the module's display text on the same line.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.55f);
    if (ImGui::SliderFloat(label, &value, minimum, maximum, "%.3f")) {
      instance.WriteFloat(parameter.id, value);
    }
    if (!shown.empty()) {
      ImGui::SameLine();
      ImGui::TextDisabled("%s", shown.c_str());
    }
  }
  if (!answered) {
    ImGui::SameLine();
    ImGui::TextDisabled("(no answer)");
  }
  ImGui::PopID();
}

// A section's parameters and its Reset, under a header with its title in a chain (closing the
// header hides them).
void LivePanel::DrawSection(std::size_t index, const PanelSection& section, bool withHeader) {
  // Keeps equal parameter ids in different sections from sharing widget IDs.
  ImGui::PushID(static_cast<int>(index));
  // A single module's parameters are always shown; in a chain each header starts open.
  if (!withHeader ||
      ImGui::CollapsingHeader(section.title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
    client::InstanceSession& instance = *section.instance;
    for (const client::ParameterInfo& parameter : instance.Module().Parameters()) {
      DrawParameter(index, instance, parameter);
    }
    if (ImGui::Button("Reset")) {
      ResetParameters(instance);
      // Without this, text boxes would keep their old buffers after the reset.
      Forget(index);
    }
  }
  ImGui::PopID();
}

void LivePanel::Draw(const std::vector<PanelSection>& sections, const LiveStatus& status,
                     bool showPanel, bool showKeys) {
  // With nothing to show, no ImGui frame is begun and nothing is laid over the picture.
  if (!started || (!showPanel && !showKeys)) return;
  // The backend's frame start, this panel's own input, then ImGui's frame: the GLFW backend's
  // NewFrame is never called.
  ImGui_ImplOpenGL3_NewFrame();
  StartInputFrame();
  ImGui::NewFrame();
  if (showPanel) {
    // ImGuiCond_Once leaves the user free to move or resize the panel afterwards.
    ImGui::SetNextWindowPos(ImVec2(8.0f, 8.0f), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(kPanelWidth, 0.0f), ImGuiCond_Once);
    // A chain's modules are named by their sections' headers.
    const std::string title = sections.size() > 1
                                  ? "Chain of " + std::to_string(sections.size()) + " modules"
                                  : status.moduleName;
    ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    for (std::size_t i = 0; i < sections.size(); ++i) {
      DrawSection(i, sections[i], sections.size() > 1);
    }
    ImGui::Separator();
    DrawRunStatus(status);
    ImGui::TextDisabled("H: keys");
    ImGui::End();
  }
  if (showKeys) DrawKeyList();
  ImGui::Render();
  DrawThroughCache(ImGui::GetDrawData());
}

void LivePanel::DrawThroughCache(ImDrawData* data) {
  // The window's size in framebuffer pixels, as the draw data gives it.
  const int windowWidth = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
  const int windowHeight = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
  PixelBox box;
  if (!CoveredPixels(*data, windowWidth, windowHeight, &box)) return;
  // GL counts rows from the bottom.
  const ViewportRect area{
      static_cast<std::uint32_t>(box.x0), static_cast<std::uint32_t>(windowHeight - box.y1),
      static_cast<std::uint32_t>(box.x1 - box.x0), static_cast<std::uint32_t>(box.y1 - box.y0)};
  DrawingFingerprint fingerprint;
  MixDrawLists(*data, &fingerprint);
  // The area and the window height go in as well, so a resize that keeps the lists alike but moves
  // the area in GL's rows still draws anew.
  fingerprint.Mix(&area, sizeof area);
  fingerprint.Mix(&windowHeight, sizeof windowHeight);
  // With no cache yet (first Draw after Start), the drawing is made whatever the hash.
  if (fingerprint.Value() != drawingFingerprint || !drawing.framebuffer) {
    DrawIntoCache(data, box, &drawing);
    drawingArea = area;
    drawingFingerprint = fingerprint.Value();
  }
  LayOverWindow(copy, drawing, drawingArea);
}

}  // namespace plughost
