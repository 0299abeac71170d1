// No call leaves a GL error behind: an instance's whole life (creation, host identity, every
// parameter written, frames, a resize, destruction), with the error flags read after each call.
// A module's error would otherwise be taken for the host's own. The check runs in a debug
// context: what the driver said about an error is shown with it.
#include "client/HostGLState.h"
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/DriverMessages.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/Values.h"

namespace plughost::check {
namespace {

// False after failing the check when the call just made left a GL error.
bool Clean(CheckContext& context, const std::string& errors, DriverMessages& driver) {
  const std::string said = driver.Take();
  if (errors.empty()) return true;
  context.Fail("no GL error after the last call",
               errors + (said.empty() ? "" : "; the driver said: " + said));
  return false;
}

class GLErrors final : public Check {
 public:
  CheckInfo Info() const override {
    return {"gl-errors", "gl", 2, "no GL error after any call", true, true};
  }
  void Run(CheckContext& context) const override {
    DrawingRig bench;
    if (!MakeRig(context, 64, 48, &bench)) return;
    client::TakeGLErrors();
    DriverMessages driver;
    client::InstanceSession session;
    if (!StartSession(context, &session, 64, 48) ||
        !Clean(context, client::TakeGLErrors(), driver)) {
      return;
    }
    for (const client::ParameterInfo& parameter : context.Module().Parameters()) {
      if (parameter.textValued) {
        context.Call(WriteTextCall(parameter, parameter.defaultText));
        session.WriteText(parameter.id, parameter.defaultText.c_str());
      } else {
        context.Call(WriteCall(parameter, parameter.defaultValue));
        session.WriteFloat(parameter.id, parameter.defaultValue);
      }
      if (!Clean(context, client::TakeGLErrors(), driver)) return;
    }
    if (!Draw(context, session, bench, 0.0) || !Clean(context, session.GLErrors(), driver)) return;
    context.Call("ResizeInstance 0,0 32x24");
    std::string refused;  // a refusal is the sizes check's to judge; here only the GL errors
    session.Resize({0, 0, 32, 24}, &refused);
    if (!Clean(context, client::TakeGLErrors(), driver)) return;
    DrawingRig small;
    if (!MakeRig(context, 32, 24, &small)) return;
    client::TakeGLErrors();
    if (!Draw(context, session, small, 0.5) || !Clean(context, session.GLErrors(), driver)) return;
    context.Call("DestroyInstance");
    session.End();
    Clean(context, client::TakeGLErrors(), driver);
  }
};

CHECK_REGISTER(GLErrors);

}  // namespace
}  // namespace plughost::check
