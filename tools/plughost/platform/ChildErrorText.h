// A child's standard error as a reader thread collects it while another thread may ask for it:
// only the last kLimit bytes are kept, and what is answered has its trailing blank lines cut.
// Both platforms' ChildProcess fill one; its code is in ChildProcess.cpp.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace plughost {

class ChildErrorText {
 public:
  static constexpr std::size_t kLimit = 16 * 1024;

  void Append(const char* data, std::size_t size);
  std::string Trimmed() const;

 private:
  mutable std::mutex mutex;
  std::string text;
};

}  // namespace plughost
