// The portable part of child processes: the error text collected from a child, and running a
// program to its end over ChildProcess.
#include "tools/plughost/platform/ChildProcess.h"

namespace plughost {

void ChildErrorText::Append(const char* data, std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex);
  text.append(data, size);
  if (text.size() > kLimit) text.erase(0, text.size() - kLimit);
}

std::string ChildErrorText::Trimmed() const {
  std::lock_guard<std::mutex> lock(mutex);
  std::string trimmed = text;
  while (!trimmed.empty() &&
         (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' ')) {
    trimmed.pop_back();
  }
  return trimmed;
}

std::string ChildProcess::ErrorOutput() const {
  return errorText.Trimmed();
}

bool RunAndCollect(const std::vector<std::string>& argv, std::string* output, int* status,
                   std::string* errorOutput, std::string* error) {
  ChildProcess child;
  if (!child.Start(argv, ChildProcess::Pipe::kFromChildOutput, error)) return false;
  output->clear();
  char chunk[4096];
  for (;;) {
    const std::size_t got = child.Read(chunk, sizeof chunk);
    output->append(chunk, got);
    if (got < sizeof chunk) break;
  }
  child.ClosePipe();
  *status = child.Wait();
  *errorOutput = child.ErrorOutput();
  return true;
}

}  // namespace plughost
