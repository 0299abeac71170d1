// The inputs `render` draws as still pictures: a PNG or JPEG file, or the first frame of a video
// clip (any other file ffmpeg reads; the still formats plughost reads no more stay refused). The
// further inputs (--input) of a chain's later links are each read once into a texture of their own
// size and handed to the link on every frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/HostInterface.h"
#include "tools/plughost/chain/Chain.h"
#include "tools/plughost/gl/InputTexture.h"
#include "tools/plughost/pictures/Picture.h"

namespace plughost {

// Reads a picture, or a clip's first frame as ffmpeg decodes it (upright, made opaque), into
// `picture` within `limits`. False with one line that follows "cannot read input 'PATH': ".
bool ReadStill(const std::string& path, const PictureLimits& limits, Picture* picture,
               std::string* error);

class StillInputs {
 public:
  // Reads every later link's --input pictures (ReadStill) within `limits`; false with one line of
  // reason. Needs the GL context.
  bool Load(const Chain& chain, const PictureLimits& limits, std::string* error);
  // For Chain::Draw: entry i holds link i's further textures (entry 0 is empty).
  const std::vector<std::vector<const TextureInfo*>>& Further() const { return infos; }

 private:
  std::vector<std::unique_ptr<InputTexture>> textures;
  std::vector<std::vector<const TextureInfo*>> infos;
};

}  // namespace plughost
