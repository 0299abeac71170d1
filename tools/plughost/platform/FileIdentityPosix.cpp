/*
 * Builds identities on POSIX from stat: an existing path's device and inode, else its folder's
 * device and inode plus the name, else the path text.
 */
#include <sys/stat.h>

#include <string>

#include "tools/plughost/platform/FileIdentity.h"

namespace plughost {

namespace {
bool Identify(const std::string& path, std::string* identity) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  *identity = "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  return true;
}
}  // namespace

std::string FileIdentity(const std::string& path) {
  std::string identity;
  if (Identify(path, &identity)) return identity;
  const std::size_t slash = path.find_last_of('/');
  // A bare name like 'out.mp4' is looked up in '.'; 'dir/out.mp4' keeps the slash, giving the
  // folder 'dir/'.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (Identify(folder, &identity)) return identity + "/" + name;
  return "path " + path;
}

}  // namespace plughost
