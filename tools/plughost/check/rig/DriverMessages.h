// The driver's own words about GL errors: while one of these is alive, the error messages the
// driver sends through the debug output (glDebugMessageCallback, synchronous, so each comes
// on the call that caused it) are collected. A debug context sends them; other contexts may
// send fewer or none, and a driver without debug output sends nothing. Needs a current context;
// the callback and the two debug-output capabilities are put back as they were at the end.
#pragma once

#include <string>
#include <vector>

namespace plughost::check {

class DriverMessages {
 public:
  DriverMessages();
  ~DriverMessages();
  DriverMessages(const DriverMessages&) = delete;
  DriverMessages& operator=(const DriverMessages&) = delete;

  // The messages since the last Take, joined with "; " ("" when none); forgets them.
  std::string Take();

 private:
  bool listening = false;
  bool outputWasOn = false, synchronousWasOn = false;
  std::vector<std::string> messages;
};

}  // namespace plughost::check
