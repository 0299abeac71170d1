// What plughost sets for its whole process before any command runs. On Windows: the console
// shows UTF-8 (file names and texts are UTF-8 throughout: the executable's manifest makes UTF-8
// the process's code page), and no system dialog waits for a person when a module crashes or a
// drive is missing; children plughost starts inherit that, and nothing else of its own standard
// streams (each child gets the handles plughost means it to have). Elsewhere there is nothing to
// set.
#pragma once

namespace plughost {

void SetUpProcess();

}  // namespace plughost
