// The further inputs (--input) of a chain's later links as still pictures: each read once into
// a texture of its own size, handed to the link on every frame.
#pragma once

#include <memory>
#include <vector>

#include "host/HostInterface.h"
#include "tools/plughost/Chain.h"
#include "tools/plughost/InputTexture.h"
#include "tools/plughost/Picture.h"

namespace plughost {

class StillInputs {
 public:
  // Reads every later link's --input pictures within `limits`; prints the failure and answers
  // the exit status. Needs the GL context.
  int Load(const Chain& chain, const PictureLimits& limits);
  // For Chain::Draw: entry i holds link i's further textures (entry 0 is empty).
  const std::vector<std::vector<const TextureInfo*>>& Further() const { return infos; }

 private:
  std::vector<std::unique_ptr<InputTexture>> textures;
  std::vector<std::vector<const TextureInfo*>> infos;
};

}  // namespace plughost
