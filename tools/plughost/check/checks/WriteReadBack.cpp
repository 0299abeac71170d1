// A value the parameter takes, once written, is accepted and read back: the range's ends and
// middle, random values inside it, every element of an option, 0 and 1 for a boolean, texts for
// text parameters. Each parameter on a fresh instance, so the calls shown are all it takes.
#include <cmath>

#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/Values.h"

namespace plughost::check {
namespace {

// The tolerance is one millionth of the range's span, and never below one millionth absolute. For
// a range of 0 to 1000 a read within 0.001 of the written value passes; for 0 to 0.5, fmax lifts
// the span to 1, so within 0.000001. fabs keeps the span positive when the range's ends come
// reversed.
bool Close(float written, float read, const client::ParameterInfo& parameter) {
  const float span = std::fabs(parameter.rangeMaximum - parameter.rangeMinimum);
  return std::fabs(written - read) <= 1e-6f * std::fmax(1.0f, span);
}

bool CheckFloat(CheckContext& context, client::InstanceSession& session,
                const client::ParameterInfo& parameter, float value) {
  // The call is noted before it is made, so a crash inside WriteFloat still shows it as the last
  // call.
  context.Call(WriteCall(parameter, value));
  if (!session.WriteFloat(parameter.id, value)) {
    context.Fail(parameter.name + " takes " + Number(value), "WriteParameter failed");
    return false;
  }
  context.Call(ReadCall(parameter));
  float read = 0.0f;
  std::string text;
  // A failed read and a value outside Close's tolerance both fail. The message reads the parameter
  // once more to say what it reads now.
  if (!session.ReadValue(parameter, &read, &text) || !Close(value, read, parameter)) {
    context.Fail(parameter.name + " reads back " + Number(value),
                 "it reads " + (session.ReadValue(parameter, &read, &text) ? Number(read)
                                                                           : "nothing (failed)"));
    return false;
  }
  return true;
}

bool CheckText(CheckContext& context, client::InstanceSession& session,
               const client::ParameterInfo& parameter, const std::string& value) {
  context.Call(WriteTextCall(parameter, value));
  if (!session.WriteText(parameter.id, value.c_str())) {
    context.Fail(parameter.name + " takes a text of " + std::to_string(value.size()) + " bytes",
                 "WriteParameter failed");
    return false;
  }
  context.Call(ReadCall(parameter));
  float unused = 0.0f;
  std::string read;
  // The text must come back byte for byte, so the empty text must read back empty.
  if (!session.ReadValue(parameter, &unused, &read) || read != value) {
    context.Fail(parameter.name + " reads back the text written",
                 "it reads \"" + read.substr(0, 60) + "\"");
    return false;
  }
  return true;
}

class WriteReadBack final : public Check {
 public:
  CheckInfo Info() const override {
    // Runs from level 2 upward, with a GL context.
    return {"write-read-back", "parameters", 2, "a value written is read back", true};
  }
  std::string Intensity(int level) const override {
    return std::to_string(RandomTakenValues(level)) + " random values a parameter" +
           (level >= 5 ? ", a 1000-byte text" : "");
  }
  void Run(CheckContext& context) const override {
    if (context.Module().Parameters().empty()) return context.Skip("the module has no parameters");
    for (const client::ParameterInfo& parameter : context.Module().Parameters()) {
      // Each parameter starts a new call sequence, matching the fresh session made for it, so a
      // failure lists only this parameter's calls.
      context.Begin();
      client::InstanceSession session;
      // Any failure, here or on a value below, ends the whole run, and later parameters are not
      // tried.
      if (!StartSession(context, &session, 64, 48)) return;
      if (parameter.textValued) {
        // A plain text, the empty text and one with bytes above 0x7F. Level 5 and above add 1000
        // bytes of 'x'.
        std::vector<std::string> texts = {"plughost check", "", "\xC3\xA9t\xC3\xA9"};
        if (context.Level() >= 5) texts.push_back(std::string(1000, 'x'));
        for (const std::string& text : texts) {
          if (!CheckText(context, session, parameter, text)) return;
        }
        // Text parameters get no numeric values.
        continue;
      }
      // The values depend on the range, the level and the check's seeded random source, so the
      // same seed writes the same values.
      for (const float value : TakenValues(parameter, context.Level(), context.Rng())) {
        if (!CheckFloat(context, session, parameter, value)) return;
      }
    }
  }
};

CHECK_REGISTER(WriteReadBack);

}  // namespace
}  // namespace plughost::check
