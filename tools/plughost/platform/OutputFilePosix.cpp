/*
 * Writes an output through a temporary file and then puts it at the name the user gave, on POSIX
 * systems. InspectTarget follows symbolic links to the final name and sorts it into four kinds:
 * new, plain file, file with several hard links, or stream. PutInPlace renames the temporary over
 * new and plain files, keeping the old owner and mode. It copies into shared files and streams
 * instead, so they stay the same file. WriteAll fills the existing temporary, and Discard removes
 * it. Opens and writes retry on EINTR until InterruptRequested reports a stop.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/plughost/platform/OutputFile.h"
#include "tools/plughost/platform/Signals.h"

namespace plughost {

namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kMaximumLinkHops = 40;
// CopyInto reads and writes in chunks of 1 MiB.
constexpr std::size_t kCopyChunk = 1 << 20;

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// The name `path` ends at after following symbolic links; the last one need not exist.
bool FollowLinks(const std::string& path, std::string* resolved, std::string* error) {
  std::string current = path;
  // A relative link target is joined to the link's folder: "/out/a" pointing to "b.png" becomes
  // "/out/b.png". Past 40 hops the walk fails.
  for (int hop = 0; hop < kMaximumLinkHops; ++hop) {
    struct stat info {};
    // A name that cannot be lstat'ed ends the walk too. A dangling link therefore resolves to its
    // missing target, which InspectTarget then takes as new.
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *resolved = current;
      return true;
    }
    std::vector<char> link(PATH_MAX + 1);
    // readlink adds no terminator, so only `length` bytes are used below.
    const ssize_t length = readlink(current.c_str(), link.data(), PATH_MAX);
    if (length < 0) {
      *error = "cannot follow the link " + Quoted(current) + ": " + std::strerror(errno);
      return false;
    }
    const std::filesystem::path next(std::string(link.data(), static_cast<std::size_t>(length)));
    current = next.is_absolute() ? next.string()
                                 : (std::filesystem::path(current).parent_path() / next).string();
  }
  *error = "cannot write " + Quoted(path) + ": too many levels of symbolic links";
  return false;
}

// Copies the whole of `source` into `destination`, which must exist; `flags` are open's.
bool CopyInto(const std::string& source, const std::string& destination, int flags,
              const std::string& shownName, std::string* error) {
  const int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) {
    *error = "cannot read " + Quoted(source) + ": " + std::strerror(errno);
    return false;
  }
  int to = -1;
  // Opening a FIFO blocks until a reader appears. A signal caught without SA_RESTART returns
  // EINTR, and the open is retried unless the user asked to stop.
  while ((to = open(destination.c_str(), flags | O_CLOEXEC, 0666)) < 0 && errno == EINTR &&
         !InterruptRequested()) {
  }
  if (to < 0) {
    *error = InterruptRequested()
                 ? "interrupted; " + Quoted(shownName) + " was not written"
                 : "cannot write " + Quoted(shownName) + ": " + std::strerror(errno);
    close(from);
    return false;
  }
  std::vector<unsigned char> chunk(kCopyChunk);
  bool ok = true;
  for (;;) {
    const ssize_t got = read(from, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = "cannot read " + Quoted(source) + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    std::size_t done = 0;
    // A short write leaves bytes for the next pass. A write that returns 0 is reported as EIO.
    while (ok && done < static_cast<std::size_t>(got)) {
      const ssize_t put = write(to, chunk.data() + done, static_cast<std::size_t>(got) - done);
      if (put < 0 && errno == EINTR && !InterruptRequested()) continue;
      if (put <= 0) {
        *error = InterruptRequested() ? "interrupted while writing " + Quoted(shownName)
                                      : "cannot write " + Quoted(shownName) + ": " +
                                            std::strerror(put < 0 ? errno : EIO);
        ok = false;
      }
      if (put > 0) done += static_cast<std::size_t>(put);
    }
    if (!ok) break;
  }
  close(from);
  // A failed close is reported only when nothing failed before, so the first error's message is
  // kept.
  if (close(to) != 0 && ok) {
    *error = "cannot write " + Quoted(shownName) + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace

bool InspectTarget(const std::string& path, OutputTarget* target, std::string* error) {
  if (!FollowLinks(path, &target->path, error)) return false;
  struct stat info {};
  // On ENOENT the name is free and becomes kNew; any other stat error fails.
  if (stat(target->path.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
      return false;
    }
    target->kind = OutputTarget::Kind::kNew;
    return true;
  }
  if (S_ISREG(info.st_mode)) {
    // With st_nlink of 2 or more, a rename would detach this name from the other hard links. Such
    // files are copied into instead.
    target->kind = info.st_nlink > 1 ? OutputTarget::Kind::kSharedFile : OutputTarget::Kind::kFile;
    return true;
  }
  if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
    target->kind = OutputTarget::Kind::kStream;
    return true;
  }
  const char* what = S_ISDIR(info.st_mode)    ? "a folder"
                     : S_ISSOCK(info.st_mode) ? "a socket"
                     : S_ISBLK(info.st_mode)  ? "a block device"
                                              : "not a file";
  *error = "cannot write " + Quoted(path) + ": it is " + what +
           " (outputs go to files, character devices and FIFOs)";
  return false;
}

ExclusiveCreate CreateFileExclusively(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    close(fd);
    return ExclusiveCreate::Created;
  }
  if (errno == EEXIST) return ExclusiveCreate::Taken;
  *error = std::strerror(errno);
  return ExclusiveCreate::Failed;
}

unsigned long CurrentProcessNumber() {
  return static_cast<unsigned long>(getpid());
}

bool OutputFile::WriteAll(const void* data, std::size_t size, std::string* error) {
  // Opening without O_CREAT requires the temporary name to exist already. O_TRUNC drops what an
  // earlier call wrote.
  const int fd = open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot write '" + temporary + "': " + std::strerror(errno);
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *error = "cannot write '" + target + "': " + std::strerror(errno);
      close(fd);
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  if (close(fd) != 0) {
    *error = "cannot write '" + target + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

bool OutputFile::PutInPlace(const OutputTarget& where, std::string* error) {
  bool placed = false;
  switch (where.kind) {
    case OutputTarget::Kind::kFile: {
      struct stat old {};
      if (stat(where.path.c_str(), &old) == 0) {
        // Best effort for the owner: only a privileged process may give a file away.
        if (chown(temporary.c_str(), old.st_uid, old.st_gid) != 0) {
          // The file then belongs to whoever runs plughost, as a new one would.
        }
        // The result is not checked. The mask keeps the permission bits together with setuid,
        // setgid and sticky.
        chmod(temporary.c_str(), old.st_mode & 07777);
      }
    }
      // After the owner and mode are copied, a plain file is placed the same way as a new one.
      [[fallthrough]];
    case OutputTarget::Kind::kNew:
      // Within one file system, rename replaces the target in one step. Across file systems it
      // fails with EXDEV and the content is copied instead.
      if (std::rename(temporary.c_str(), where.path.c_str()) == 0) {
        placed = true;
      } else if (errno != EXDEV) {
        *error = "cannot write '" + target + "': " + std::strerror(errno);
        return false;
      }
      // On another file system than the temporary name (the target appeared after Begin):
      // copied into a new file instead.
      if (!placed &&
          !CopyInto(temporary, where.path, O_WRONLY | O_CREAT | O_TRUNC, target, error)) {
        return false;
      }
      break;
    case OutputTarget::Kind::kSharedFile:
    case OutputTarget::Kind::kStream:
      // Without O_CREAT, the file or stream must still exist when the copy starts.
      if (!CopyInto(temporary, where.path, O_WRONLY | O_TRUNC, target, error)) return false;
      break;
  }
  // After a rename the temporary name no longer exists, so it is only forgotten. After a copy the
  // temporary is still on disk and is removed.
  if (placed) {
    ForgetTemporary();
  } else {
    Discard();
  }
  return true;
}

void OutputFile::Discard() {
  // An empty name means there is no temporary left to remove.
  if (!temporary.empty()) unlink(temporary.c_str());
  ForgetTemporary();
}

}  // namespace plughost
