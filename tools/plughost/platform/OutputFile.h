// An output that appears complete or not at all, and that overwrites the way users expect.
// Everything is written under a temporary name first; Commit then puts it in place:
//  - a new name, or a regular file with one link: renamed over it, an old file's mode and owner
//    kept;
//  - a regular file with several hard links: its content replaced in place, so every link sees
//    the new content;
//  - a character device or a FIFO (/dev/null, a named pipe): the content written into it; it is
//    never replaced;
//  - a symbolic link: the above for the file it points to, the temporary file beside that file;
//    the link itself stays. POSIX reads the links one by one, so a link to a name that does not
//    exist yet creates that file. Windows takes the final path of a handle opened through the
//    links, which a link to a missing file does not give: that is refused, as replacing the
//    name would replace the link.
// Anything else (a folder, a socket, a block device) is refused by Begin. Ending without Commit,
// or an interrupt (CatchInterrupts) before it, removes the temporary file and leaves the target
// as it was; so does plughost ending at once from a signal (the temporary name is registered in
// Leftovers.h while it exists). An output that is to be finished on an interrupt says so with
// KeepOnInterrupt.
#pragma once

#include <cstddef>
#include <string>

namespace plughost {

// What stands at an output's name, after following symbolic links.
struct OutputTarget {
  enum class Kind {
    kNew,         // nothing yet
    kFile,        // a regular file with one link
    kSharedFile,  // a regular file with more than one hard link
    kStream,      // a character device or a FIFO
  };
  Kind kind = Kind::kNew;
  std::string path;  // the name the links end at
};

// False with one line of reason when the name cannot take an output (a folder, a socket, a block
// device, a loop of links; on Windows a link to a missing file).
bool InspectTarget(const std::string& path, OutputTarget* target, std::string* error);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Reserves a fresh temporary name (the file is created empty, with the target's extension so
  // tools that go by extension still work): next to the target's file, or in the system's
  // temporary folder when the target is a device or FIFO.
  bool Begin(const std::string& target, std::string* error);
  const std::string& TemporaryPath() const { return temporary; }
  // Writes `size` bytes to the temporary file (replacing its content).
  bool WriteAll(const void* data, std::size_t size, std::string* error);
  // Puts the temporary file's content in place at the target, as described above.
  bool Commit(std::string* error);
  void Discard();
  // Commit puts the output in place also after an interrupt was caught: for a session that an
  // interrupt ends as its own quit does (live's recording).
  void KeepOnInterrupt() { keepOnInterrupt = true; }

 private:
  // The temporary file is no longer ours to remove: renamed into place, or removed.
  void ForgetTemporary();
  // The platform's part of Commit: moves or copies the temporary file's content to `where`.
  bool PutInPlace(const OutputTarget& where, std::string* error);

  std::string target;
  std::string temporary;
  int leftoverSlot = -1;
  bool keepOnInterrupt = false;
};

// The platform's part of Begin: creates `path` empty unless a file of that name exists.
enum class ExclusiveCreate { Created, Taken, Failed };
ExclusiveCreate CreateFileExclusively(const std::string& path, std::string* error);
unsigned long CurrentProcessNumber();

// Whether `path` can take an output, asked before the work that makes it: false with one line of
// reason for anything Begin refuses (what InspectTarget refuses; a folder that is missing, is not
// a folder or cannot be written in). It tries as Begin does, creating and removing a temporary
// file, so the answer is the file system's own (permissions, read-only mounts); a disk that fills
// up later is still found only while writing.
bool CanWriteOutput(const std::string& path, std::string* error);

// Creates `path` as a folder (and its parents) unless it exists.
bool EnsureFolder(const std::string& path, std::string* error);

}  // namespace plughost
