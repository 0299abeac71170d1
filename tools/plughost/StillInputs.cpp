/*
 * Reads each later link's further input pictures into textures of their own and lists, per link,
 * their descriptions for drawing.
 */
#include "tools/plughost/StillInputs.h"

#include "tools/plughost/CommandLine.h"

namespace plughost {

int StillInputs::Load(const Chain& chain, const PictureLimits& limits) {
  textures.clear();
  infos.assign(chain.Size(), {});
  for (std::size_t i = 1; i < chain.Size(); ++i) {
    for (const std::string& input : chain.Link(i).furtherInputs) {
      Picture picture;
      std::string error;
      if (!ReadPicture(input, limits, &picture, &error)) return Fail(kExitFailure, error);
      textures.push_back(std::make_unique<InputTexture>());
      textures.back()->Create(picture.width, picture.height);
      textures.back()->Upload(picture.rgba.data(), true);
      // The pointer stays valid as textures grows, since each texture lives on the heap behind its
      // unique_ptr.
      infos[i].push_back(&textures.back()->Info());
    }
  }
  return kExitSuccess;
}

}  // namespace plughost
