// A source of one picture, shown for as long as the source runs: a picture file or the
// built-in test picture. It has no thread; its one frame is handed over once.
#pragma once

#include <string>

#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/sources/FrameSource.h"

namespace plughost {

class StillSource : public FrameSource {
 public:
  // The test picture at the asked size, or 1280x720.
  void OpenTestPicture(std::uint32_t askedWidth, std::uint32_t askedHeight);
  // `displayName` is what the status shows for it.
  void OpenPicture(Picture picture, const std::string& displayName);

  bool TakeNewest(SourceFrame* frame) override;

 private:
  Picture picture;
  bool taken = false;
};

}  // namespace plughost
