// A few words on what plughost was doing, for the crash report (Signals.h ReportCrashes) to
// add to its line: set from ordinary code as the work moves on, read in the crash handler
// without a lock or an allocation. Empty (the default) adds nothing.
#pragma once

#include <string>

namespace plughost {

// Replaces the note; texts longer than the note holds are cut.
void SetCrashNote(const std::string& text);
void ClearCrashNote();
// The current note, for the crash handler: never null.
const char* CrashNote();

}  // namespace plughost
