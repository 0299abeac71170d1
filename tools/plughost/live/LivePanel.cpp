#include "tools/plughost/live/LivePanel.h"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/HostInterface.h"
#include "tools/plughost/ParameterSettings.h"

namespace plughost {

const char kLiveKeys[] =
    "  Space     pause or resume the source\n"
    "  S         write a snapshot (PNG of the module's picture at render size)\n"
    "  R         start or stop recording a video\n"
    "  F         full screen on or off\n"
    "  Tab       hide or show the panel\n"
    "  H or F1   show or hide this key list\n"
    "  Q or Esc  quit\n";

namespace {

constexpr float kPanelWidth = 380.0f;
constexpr std::size_t kTextCapacity = 1024;

}  // namespace

bool LivePanel::Start(GLFWwindow* window, std::string* error) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini in the user's folder
  ImGui::StyleColorsDark();
  ImGui::GetStyle().Alpha = 0.92f;
  if (!ImGui_ImplGlfw_InitForOpenGL(window, true)) {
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
  started = true;
  return true;
}

void LivePanel::Stop() {
  if (!started) return;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  started = false;
}

bool LivePanel::Typing() const {
  return started && ImGui::GetIO().WantTextInput;
}

void LivePanel::DrawParameter(client::PluginModule& module, void* instance,
                              const client::ParameterInfo& parameter) {
  ImGui::PushID(static_cast<int>(parameter.id));
  const char* label = parameter.name.empty() ? "(unnamed)" : parameter.name.c_str();
  float value = parameter.defaultValue;
  std::string text = parameter.defaultText;
  const bool answered = module.ReadValue(instance, parameter, &value, &text);
  if (parameter.textValued) {
    TextBox& box = textBoxes[parameter.id];
    if (box.characters.empty() || !box.editing) {
      box.characters.assign(kTextCapacity, '\0');
      std::strncpy(box.characters.data(), text.c_str(), kTextCapacity - 1);
    }
    if (ImGui::InputText(label, box.characters.data(), box.characters.size())) {
      module.WriteText(instance, parameter.id, box.characters.data());
    }
    box.editing = ImGui::IsItemActive();
  } else if (parameter.type == ParamTypeBoolean) {
    bool on = value > 0.5f;
    if (ImGui::Checkbox(label, &on)) module.WriteFloat(instance, parameter.id, on ? 1.0f : 0.0f);
  } else if (parameter.type == ParamTypeOption && !parameter.elements.empty()) {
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
        if (ImGui::Selectable(parameter.elements[i].name.c_str(), chosen) && !chosen) {
          module.WriteFloat(instance, parameter.id, parameter.elements[i].value);
        }
        if (chosen) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  } else {
    // Unit floats, and any other float-valued type, over the range the module gives.
    float minimum = parameter.rangeMinimum, maximum = parameter.rangeMaximum;
    if (!(maximum > minimum)) minimum = 0.0f, maximum = 1.0f;
    const std::string shown = module.DisplayText(instance, parameter.id);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.55f);
    if (ImGui::SliderFloat(label, &value, minimum, maximum, "%.3f")) {
      module.WriteFloat(instance, parameter.id, value);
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

void LivePanel::Draw(client::PluginModule& module, void* instance, const LiveStatus& status,
                     bool showPanel, bool showKeys) {
  if (!started || (!showPanel && !showKeys)) return;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  if (showPanel) {
    ImGui::SetNextWindowPos(ImVec2(8.0f, 8.0f), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(kPanelWidth, 0.0f), ImGuiCond_Once);
    ImGui::Begin(status.moduleName.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    for (const client::ParameterInfo& parameter : module.Parameters()) {
      DrawParameter(module, instance, parameter);
    }
    if (ImGui::Button("Reset")) {
      for (const client::ParameterInfo& parameter : module.Parameters()) {
        if (parameter.textValued) {
          module.WriteText(instance, parameter.id, parameter.defaultText.c_str());
        } else {
          module.WriteFloat(instance, parameter.id, parameter.defaultValue);
        }
      }
      textBoxes.clear();
    }
    ImGui::Separator();
    ImGui::Text("%.1f fps   frame %llu%s", status.framesPerSecond,
                static_cast<unsigned long long>(status.frame), status.paused ? "   paused" : "");
    if (status.drawMilliseconds >= 0.0) {
      ImGui::Text("DrawFrame %.2f ms", status.drawMilliseconds);
    } else {
      ImGui::TextDisabled("DrawFrame time not measured by this driver");
    }
    ImGui::Text("dropped source frames %llu", static_cast<unsigned long long>(status.dropped));
    ImGui::Text("source: %s", status.source.c_str());
    if (!status.recording.empty()) {
      ImGui::TextColored(ImVec4(1.0f, 0.35f, 0.35f, 1.0f), "recording %s",
                         status.recording.c_str());
    }
    ImGui::PushTextWrapPos(kPanelWidth);
    if (!status.lastLog.empty()) ImGui::TextDisabled("log: %s", status.lastLog.c_str());
    if (!status.notice.empty()) ImGui::TextWrapped("%s", status.notice.c_str());
    if (!status.problem.empty()) {
      ImGui::TextColored(ImVec4(1.0f, 0.6f, 0.2f, 1.0f), "%s", status.problem.c_str());
    }
    ImGui::PopTextWrapPos();
    ImGui::TextDisabled("H: keys");
    ImGui::End();
  }
  if (showKeys) {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(size.x * 0.5f, size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::Begin(
        "Keys", nullptr,
        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove);
    ImGui::TextUnformatted(kLiveKeys);
    ImGui::End();
  }
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace plughost
