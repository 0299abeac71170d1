/*
 * Turns the shared parameters' stored floats and the input texture's sizes into the classic
 * program's uniforms, with ColorModeNumber turning Color Mode's float into the int the program
 * compares against.
 */
#include "effect/ClassicFrame.h"

#include <limits>

namespace vexascii {

std::int32_t ColorModeNumber(float colorMode) {
  // Adding 0.5 before the truncating cast rounds halves up for non-negative values: 1.49 gives 1,
  // 1.5 gives 2, and anything between -0.5 and 0 gives 0. NaN alone fails the self-comparison
  // below.
  const float rounded = colorMode + 0.5f;
  if (rounded != rounded) return -1;
  if (rounded >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (rounded <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

void SetClassicUniforms(ffglex::ShaderProgram& program, const TextureInfo& input,
                        const ClassicValues& values) {
  const float hardwareWidth = static_cast<float>(input.hardwareWidth);
  const float hardwareHeight = static_cast<float>(input.hardwareHeight);
  program.SetUniformInt("InputTexture", 0);
  program.SetUniformFloat2("MaxUV", static_cast<float>(input.width) / hardwareWidth,
                           static_cast<float>(input.height) / hardwareHeight);
  program.SetUniformFloat2("Resolution", hardwareWidth, hardwareHeight);
  program.SetUniformFloat("CharSize", values.charSize);
  program.SetUniformInt("ColorMode", ColorModeNumber(values.colorMode));
  program.SetUniformFloat("EdgeBoost", values.edgeBoost);
  program.SetUniformFloat("Invert", values.invert);
  program.SetUniformFloat("Blend", values.blend);
  program.SetUniformFloat("Contrast", values.contrast);
  program.SetUniformFloat("HueShift", values.hueShift);
}

}  // namespace vexascii
