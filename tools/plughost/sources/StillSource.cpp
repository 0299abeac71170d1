#include "tools/plughost/sources/StillSource.h"

#include "tools/plughost/sources/DefaultSize.h"

namespace plughost {

namespace {}  // namespace

void StillSource::OpenTestPicture(std::uint32_t askedWidth, std::uint32_t askedHeight) {
  OpenPicture(MakeTestPicture(askedWidth ? askedWidth : kDefaultWidth,
                              askedHeight ? askedHeight : kDefaultHeight),
              "test picture");
}

void StillSource::OpenPicture(Picture opened, const std::string& displayName) {
  picture = std::move(opened);
  width = picture.width;
  height = picture.height;
  name = displayName;
  taken = false;
}

bool StillSource::TakeNewest(SourceFrame* frame) {
  if (taken) return false;
  // Given once: the window keeps its picture in the input texture from then on.
  frame->rgba = std::move(picture.rgba);
  frame->topRowFirst = true;
  frame->seconds = 0.0;
  taken = true;
  return true;
}

}  // namespace plughost
