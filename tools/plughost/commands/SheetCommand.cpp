// plughost sheet MODULE [INPUT] --vary NAME=A..B:N ... -o OUTPUT: one picture that lays out
// renders of one input across parameter values, each tile captioned with the parameter's name
// and the module's own display text for the value. One --vary makes a row (wrapped with
// --columns); a second one makes the rows. Every tile is drawn at host time 0 by one instance.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/plughost/chain/Chain.h"
#include "tools/plughost/chain/InputCounts.h"
#include "tools/plughost/cli/CommandLine.h"
#include "tools/plughost/commands/Commands.h"
#include "tools/plughost/commands/SheetCaptions.h"
#include "tools/plughost/gl/HostFramebuffer.h"
#include "tools/plughost/gl/InputTexture.h"
#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/platform/FileIdentity.h"
#include "tools/plughost/platform/OutputFile.h"

// The font's functions are static; a few of them are not used here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_easy_font.h>
#pragma GCC diagnostic pop

namespace plughost {

namespace {

constexpr std::uint32_t kDefaultTileWidth = 320;
constexpr std::uint32_t kDefaultTileHeight = 180;  // the built-in picture's aspect
constexpr std::uint32_t kMargin = 8;
constexpr std::uint32_t kLineHeight = 12;  // the font's line advance, in font pixels
constexpr std::uint32_t kCaptionPadding = 4;
constexpr std::uint32_t kLargeCaptionTileWidth = 400;
constexpr std::size_t kMostValues = 64;
constexpr std::size_t kMostVaries = 2;
constexpr std::uint8_t kBackground[3] = {24, 24, 24};
constexpr std::uint8_t kInk[3] = {230, 230, 230};

// One --vary: the parameter and the values its tiles take.
struct Variation {
  const client::ParameterInfo* parameter = nullptr;
  std::vector<float> values;
};

// The values a parameter can take when it takes only some: its elements' for an option, off
// and on for a boolean; empty for any other.
std::vector<float> AllowedValues(const client::ParameterInfo& parameter) {
  if (parameter.type == ParamTypeBoolean) return {0.0f, 1.0f};
  std::vector<float> allowed;
  for (const client::ElementInfo& element : parameter.elements) allowed.push_back(element.value);
  return allowed;
}

float Nearest(const std::vector<float>& allowed, float value) {
  float nearest = allowed.front();
  for (const float candidate : allowed) {
    if (std::fabs(candidate - value) < std::fabs(nearest - value)) nearest = candidate;
  }
  return nearest;
}

// Steps across an option or a boolean land on its nearest element, or on off or on, since the
// module takes nothing in between. Steps finer than the elements would show one twice: they
// are refused, with how many the range holds.
bool SnapToAllowedValues(const client::ParameterInfo& parameter, const std::string& text,
                         std::vector<float>* values, std::string* error) {
  const std::vector<float> allowed = AllowedValues(parameter);
  if (allowed.empty()) return true;
  for (float& value : *values) value = Nearest(allowed, value);
  std::vector<float> distinct = *values;
  std::sort(distinct.begin(), distinct.end());
  if (std::unique(distinct.begin(), distinct.end()) == distinct.end()) return true;
  const float low = std::min(values->front(), values->back());
  const float high = std::max(values->front(), values->back());
  const auto within = std::count_if(allowed.begin(), allowed.end(),
                                    [&](float value) { return value >= low && value <= high; });
  const std::string kind = parameter.type == ParamTypeBoolean ? "off or on" : "an element";
  *error = "--vary '" + text + "': " + parameter.name + " takes " + kind +
           ", and the range holds " + std::to_string(within) + " of them: give N up to " +
           std::to_string(within) + ", or --vary \"" + parameter.name + "\" for every one";
  return false;
}

bool ResolveVariation(const std::vector<client::ParameterInfo>& parameters, const std::string& text,
                      Variation* variation, std::string* error) {
  const std::size_t equals = text.find('=');
  // NAME alone: every element of an option parameter, off and on of a boolean.
  if (equals == std::string::npos) {
    client::ParameterSetting setting;
    if (!ResolveSetting(parameters, text + "=0", &setting, error)) return false;
    const client::ParameterInfo& parameter = *setting.parameter;
    variation->parameter = &parameter;
    if (parameter.type == ParamTypeOption && !parameter.elements.empty()) {
      for (const client::ElementInfo& element : parameter.elements) {
        variation->values.push_back(element.value);
      }
      return true;
    }
    if (parameter.type == ParamTypeBoolean) {
      variation->values = {0.0f, 1.0f};
      return true;
    }
    *error = "--vary '" + text + "': " + parameter.name +
             " has no elements to list; give a range, NAME=A..B:N";
    return false;
  }
  const std::size_t colon = text.rfind(':');
  std::size_t count = 0;
  if (colon == std::string::npos || colon < equals ||
      !ParseCount(text.substr(colon + 1), kMostValues, &count)) {
    *error = "--vary '" + text + "': expected NAME=A..B:N with N from 1 to " +
             std::to_string(kMostValues);
    return false;
  }
  client::ParameterSetting setting;
  if (!ResolveSetting(parameters, text.substr(0, colon), &setting, error)) return false;
  if (setting.parameter->textValued) {
    *error = "--vary '" + text + "': " + setting.parameter->name + " takes text, not a range";
    return false;
  }
  if (!setting.ramp && count > 1) {
    *error =
        "--vary '" + text + "': expected a range A..B for " + std::to_string(count) + " values";
    return false;
  }
  variation->parameter = setting.parameter;
  for (std::size_t i = 0; i < count; ++i) variation->values.push_back(setting.ValueAt(i, count));
  return SnapToAllowedValues(*setting.parameter, text, &variation->values, error);
}

// The input scaled to cover width x height, centred and cropped, each output pixel the mean
// of the input pixels whose centres fall inside it (the nearest one when none does).
Picture CoverScaled(const Picture& input, std::uint32_t width, std::uint32_t height) {
  const double scale = std::max(static_cast<double>(width) / input.width,
                                static_cast<double>(height) / input.height);
  const double left = (input.width - width / scale) / 2.0;
  const double top = (input.height - height / scale) / 2.0;
  auto sourceRange = [scale](std::uint32_t index, double origin, std::uint32_t limit,
                             std::uint32_t* first, std::uint32_t* end) {
    const double from = origin + index / scale;
    const double to = origin + (index + 1) / scale;
    long begin = static_cast<long>(std::ceil(from - 0.5));
    long stop = static_cast<long>(std::ceil(to - 0.5));
    if (stop <= begin) stop = begin + 1;
    begin = std::clamp(begin, 0L, static_cast<long>(limit) - 1);
    stop = std::clamp(stop, begin + 1, static_cast<long>(limit));
    *first = static_cast<std::uint32_t>(begin);
    *end = static_cast<std::uint32_t>(stop);
  };
  Picture output;
  output.width = width;
  output.height = height;
  output.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint32_t y0, y1;
    sourceRange(y, top, input.height, &y0, &y1);
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t x0, x1;
      sourceRange(x, left, input.width, &x0, &x1);
      std::uint32_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* row = &input.rgba[(static_cast<std::size_t>(sy) * input.width) * 4];
        for (std::uint32_t sx = x0; sx < x1; ++sx) {
          for (int c = 0; c < 4; ++c) sum[c] += row[sx * 4 + c];
        }
      }
      const std::uint32_t count = (y1 - y0) * (x1 - x0);
      std::uint8_t* out = &output.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return output;
}

// A caption and where its top left goes.
struct PlacedCaption {
  std::string text;
  std::uint32_t x;
  std::uint32_t y;
};

// Writes `text` into the sheet with its top left at (x, y), `scale` sheet pixels per font
// pixel, clipped to the columns [x, right).
void DrawText(Picture* sheet, const std::string& text, std::uint32_t x, std::uint32_t y,
              std::uint32_t scale, std::uint32_t right) {
  std::string printable = PrintableCaption(text);
  std::vector<char> vertices(printable.size() * 300 + 1024);
  const int quads = stb_easy_font_print(0, 0, printable.data(), nullptr, vertices.data(),
                                        static_cast<int>(vertices.size()));
  // Each vertex is x, y, z as floats and four colour bytes; a quad's first and third vertices
  // are opposite corners.
  constexpr std::size_t kVertexBytes = 16;
  for (int q = 0; q < quads; ++q) {
    float corners[2][3];
    std::memcpy(corners[0], &vertices[(q * 4 + 0) * kVertexBytes], sizeof corners[0]);
    std::memcpy(corners[1], &vertices[(q * 4 + 2) * kVertexBytes], sizeof corners[1]);
    const long x0 = x + std::lround(corners[0][0] * scale);
    const long x1 = std::min<long>(x + std::lround(corners[1][0] * scale), right);
    const long y0 = y + std::lround(corners[0][1] * scale);
    const long y1 = std::min<long>(y + std::lround(corners[1][1] * scale), sheet->height);
    for (long py = y0; py < y1; ++py) {
      for (long px = x0; px < x1; ++px) {
        std::uint8_t* pixel = &sheet->rgba[(static_cast<std::size_t>(py) * sheet->width + px) * 4];
        std::copy(kInk, kInk + 3, pixel);
      }
    }
  }
}

struct SheetOptions {
  std::string module;
  std::string input;
  std::string output;
  std::vector<std::string> varies;
  std::vector<std::string> assignments;
  PixelSize tile;  // 0x0: the default
  std::size_t columns = 0;
  const CLI::Option* outputGiven = nullptr;
  const CLI::Option* columnsGiven = nullptr;
};

// The checks that need only the command line: how many words, -o, one or two --vary, --columns
// with one --vary only, and an output format plughost can write.
int CheckSheetUsage(const SheetOptions& options, const CommonOptions& common) {
  if (common.argumentWords < 1 || common.argumentWords > 2) {
    return Fail(kExitUsage, "sheet takes a MODULE and at most one INPUT");
  }
  if (!options.outputGiven->count()) return Fail(kExitUsage, "sheet needs -o OUTPUT");
  if (options.varies.empty() || options.varies.size() > kMostVaries) {
    return Fail(kExitUsage, "sheet needs one or two --vary NAME=A..B:N");
  }
  if (options.columnsGiven->count() && options.varies.size() > 1) {
    return Fail(kExitUsage, "--columns is for one --vary only");
  }
  PictureFormat format;
  std::string error;
  if (!PictureFormatFor(options.output, &format, &error)) return Fail(kExitUsage, error);
  return kExitSuccess;
}

// Every tile shares the --set values, so a --set that ramps has nothing to step through.
int RefuseRamps(const std::vector<client::ParameterSetting>& settings) {
  for (const client::ParameterSetting& setting : settings) {
    if (setting.ramp) {
      return Fail(kExitUsage, "--set " + setting.parameter->name +
                                  ": a sheet takes one value per --set; vary it with --vary");
    }
  }
  return kExitSuccess;
}

int ResolveVariations(const client::PluginModule& module, const std::vector<std::string>& varies,
                      std::vector<Variation>* variations) {
  variations->assign(varies.size(), Variation{});
  std::string error;
  for (std::size_t i = 0; i < varies.size(); ++i) {
    Variation& variation = (*variations)[i];
    if (!ResolveVariation(module.Parameters(), varies[i], &variation, &error)) {
      return Fail(kExitUsage, error);
    }
    if (i > 0 && variation.parameter == (*variations)[0].parameter) {
      return Fail(kExitUsage, "--vary names " + variation.parameter->name + " twice");
    }
  }
  return kExitSuccess;
}

// The picture every tile draws from: the built-in one, or the input scaled to cover the tile.
// Without --tile a tile is the default width and, for an input, as high as its aspect gives.
int MakeTilePicture(const std::string& input, const PixelSize& requested, Picture* tile) {
  std::uint32_t tileWidth = requested.width, tileHeight = requested.height;
  if (input.empty()) {
    if (!tileWidth) {
      tileWidth = kDefaultTileWidth;
      tileHeight = kDefaultTileHeight;
    }
    *tile = MakeTestPicture(tileWidth, tileHeight);
    return kExitSuccess;
  }
  Picture picture;
  std::string error;
  // Scaled down on the processor, so only the memory limits apply, not the renderer's.
  if (!ReadPicture(input, PictureLimits{}, &picture, &error)) return Fail(kExitFailure, error);
  if (!tileWidth) {
    tileWidth = kDefaultTileWidth;
    tileHeight = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(std::lround(static_cast<double>(kDefaultTileWidth) *
                                                  picture.height / picture.width)));
  }
  *tile = CoverScaled(picture, tileWidth, tileHeight);
  return kExitSuccess;
}

// Where the tiles go: the first variation across (wrapped at --columns), the second down, each
// tile over a caption strip of one line per variation.
struct SheetLayout {
  std::uint32_t tileWidth = 0;
  std::uint32_t tileHeight = 0;
  std::size_t columns = 0;
  std::size_t rows = 0;
  std::size_t tiles = 0;
  std::uint32_t captionScale = 1;  // sheet pixels per font pixel, before the captions are fitted
  std::uint32_t captionHeight = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  std::uint32_t TileLeft(std::size_t column) const {
    return kMargin + static_cast<std::uint32_t>(column) * (tileWidth + kMargin);
  }
  std::uint32_t TileTop(std::size_t row) const {
    return kMargin + static_cast<std::uint32_t>(row) * (tileHeight + captionHeight + kMargin);
  }
};

// Refuses a sheet beyond plughost's picture limits, which it could not read back.
int PlanLayout(const std::vector<Variation>& variations, std::size_t columnLimit,
               const Picture& tile, SheetLayout* layout) {
  const std::size_t count = variations[0].values.size();
  layout->tileWidth = tile.width;
  layout->tileHeight = tile.height;
  layout->columns = columnLimit ? std::min(columnLimit, count) : count;
  layout->rows = variations.size() > 1 ? variations[1].values.size()
                                       : (count + layout->columns - 1) / layout->columns;
  layout->tiles = variations.size() > 1 ? count * layout->rows : count;
  layout->captionScale = tile.width >= kLargeCaptionTileWidth ? 2 : 1;
  layout->captionHeight = kCaptionPadding + static_cast<std::uint32_t>(variations.size()) *
                                                kLineHeight * layout->captionScale;
  const std::uint64_t sheetWidth =
      kMargin + layout->columns * (std::uint64_t{tile.width} + kMargin);
  const std::uint64_t sheetHeight =
      kMargin + layout->rows * (std::uint64_t{tile.height} + layout->captionHeight + kMargin);
  const std::string tooLarge = SizeRefusal("the sheet", sheetWidth, sheetHeight, PictureLimits{});
  if (!tooLarge.empty()) return Fail(kExitUsage, tooLarge + " (use a smaller --tile)");
  layout->width = static_cast<std::uint32_t>(sheetWidth);
  layout->height = static_cast<std::uint32_t>(sheetHeight);
  return kExitSuccess;
}

Picture BlankSheet(const SheetLayout& layout) {
  Picture sheet;
  sheet.width = layout.width;
  sheet.height = layout.height;
  sheet.rgba.resize(static_cast<std::size_t>(sheet.width) * sheet.height * 4);
  for (std::size_t i = 0; i < sheet.rgba.size(); i += 4) {
    std::copy(kBackground, kBackground + 3, &sheet.rgba[i]);
    sheet.rgba[i + 3] = 255;
  }
  return sheet;
}

// Which value of each variation a tile shows.
using TilePicks = std::array<std::size_t, kMostVaries>;

int WriteTileValues(client::InstanceSession& instance, const client::PluginModule& module,
                    const std::vector<Variation>& variations, const TilePicks& picks) {
  for (std::size_t v = 0; v < variations.size(); ++v) {
    const client::ParameterInfo& parameter = *variations[v].parameter;
    const float value = variations[v].values[picks[v]];
    if (!instance.WriteFloat(parameter.id, value)) {
      return Fail(kExitFailure, module.DisplayName() + " refused " + parameter.name + " = " +
                                    FormatValue(parameter, value) + " (WriteParameter failed)");
    }
  }
  return kExitSuccess;
}

// One line per variation, "name: value", the display texts read once every value of the tile
// is in place.
std::vector<std::string> TileCaptions(const client::InstanceSession& instance,
                                      const std::vector<Variation>& variations,
                                      const TilePicks& picks) {
  std::vector<std::string> captions;
  for (std::size_t v = 0; v < variations.size(); ++v) {
    const client::ParameterInfo& parameter = *variations[v].parameter;
    const std::string shown =
        CaptionValue(parameter, variations[v].values[picks[v]], instance.DisplayText(parameter.id));
    captions.push_back(parameter.name + ": " + shown);
  }
  return captions;
}

void CopyTile(const Picture& rendered, std::uint32_t left, std::uint32_t top, Picture* sheet) {
  for (std::uint32_t y = 0; y < rendered.height; ++y) {
    const std::uint8_t* from = &rendered.rgba[static_cast<std::size_t>(y) * rendered.width * 4];
    std::uint8_t* to = &sheet->rgba[(static_cast<std::size_t>(top + y) * sheet->width + left) * 4];
    std::copy(from, from + std::size_t{rendered.width} * 4, to);
  }
}

// Draws every tile with one instance into the sheet, and places the captions under them; they
// are drawn once every caption is known, so that all can share one size.
int RenderTiles(client::PluginModule& module, const std::vector<client::ParameterSetting>& settings,
                const std::vector<Variation>& variations, const Picture& tile,
                const SheetLayout& layout, Picture* sheet, std::vector<PlacedCaption>* placed) {
  std::string error;
  InputTexture texture;
  texture.Create(tile.width, tile.height);
  texture.Upload(tile.rgba.data(), true);
  HostFramebuffer target;
  if (!target.Create(tile.width, tile.height, glcontext::ColorFormat::kRGBA8, &error))
    return Fail(kExitFailure, error);
  Picture rendered;
  rendered.width = tile.width;
  rendered.height = tile.height;
  rendered.rgba.resize(tile.rgba.size());
  // A source is handed no picture, a mixer the tile's picture on every input.
  const std::vector<const TextureInfo*> inputs =
      SamePictureOnEveryInput(module.Identity(), texture.Info());
  client::InstanceSession instance;
  if (const int status =
          StartInstance(module, tile.width, tile.height, settings, layout.tiles, &instance)) {
    return status;
  }
  for (std::size_t index = 0; index < layout.tiles; ++index) {
    const std::size_t column = index % layout.columns;
    const std::size_t row = index / layout.columns;
    const TilePicks picks = {variations.size() > 1 ? column : index, row};
    if (const int status = WriteTileValues(instance, module, variations, picks)) return status;
    const std::vector<std::string> captions = TileCaptions(instance, variations, picks);
    // Every tile is the same still moment: host time 0.
    const FrameInput frame{static_cast<std::uint32_t>(inputs.size()), 0,
                           inputs.empty() ? nullptr : inputs.data(), target.Name()};
    if (instance.DrawFrame(frame, client::FrameClock{}, &error) != client::DrawStatus::kDrawn) {
      Fail(kExitFailure, module.DisplayName() + " could not draw tile " +
                             std::to_string(index + 1) + " (DrawFrame failed)");
      PrintModuleLog();
      return kExitFailure;
    }
    target.ReadBack(rendered.rgba.data(), true);
    const std::uint32_t left = layout.TileLeft(column), top = layout.TileTop(row);
    CopyTile(rendered, left, top, sheet);
    for (std::size_t v = 0; v < captions.size(); ++v) {
      const std::uint32_t y = top + layout.tileHeight + kCaptionPadding / 2 +
                              static_cast<std::uint32_t>(v) * kLineHeight * layout.captionScale;
      placed->push_back({captions[v], left + 1, y});
    }
  }
  return kExitSuccess;
}

// One size for every caption: the large one unless a caption would not fit its tile; one that
// does not fit even small is cut with an ellipsis.
void DrawCaptions(const std::vector<PlacedCaption>& placed, const SheetLayout& layout,
                  Picture* sheet) {
  const std::uint32_t room = layout.tileWidth - 1;
  std::uint32_t textScale = layout.captionScale;
  for (const PlacedCaption& caption : placed) {
    if (CaptionWidth(PrintableCaption(caption.text)) * textScale > room) textScale = 1;
  }
  for (const PlacedCaption& caption : placed) {
    const std::string shown = FitCaption(PrintableCaption(caption.text), room, textScale);
    DrawText(sheet, shown, caption.x, caption.y, textScale, caption.x - 1 + layout.tileWidth);
  }
}

int WriteSheet(const std::string& output, std::size_t tiles, Picture* sheet) {
  // The sheet is opaque whatever alpha the module drew.
  for (std::size_t i = 3; i < sheet->rgba.size(); i += 4) sheet->rgba[i] = 255;
  std::string error;
  if (!WritePicture(output, *sheet, &error)) return Fail(kExitFailure, error);
  std::printf("wrote %s (%ux%u, %zu %s)\n", output.c_str(), sheet->width, sheet->height, tiles,
              tiles == 1 ? "tile" : "tiles");
  return kExitSuccess;
}

int RunSheet(const SheetOptions& options, const CommonOptions& common) {
  if (const int status = CheckSheetUsage(options, common)) return status;
  std::string error;
  if (!CanWriteOutput(options.output, &error)) return Fail(kExitFailure, error);
  std::vector<std::string> read = {options.module};
  if (!options.input.empty()) read.push_back(options.input);
  const std::string clash = OutputClash({options.output}, read);
  if (!clash.empty()) return Fail(kExitUsage, clash);
  client::PluginModule module;
  if (const int status = LoadModule(module, options.module, common.verbose)) return status;
  std::vector<client::ParameterSetting> settings;
  if (const int status = ResolveAssignments(module, options.assignments, &settings)) {
    return status;
  }
  if (const int status = RefuseRamps(settings)) return status;
  if (module.Identity().maximumInputs == 0 && !options.input.empty()) {
    return Fail(kExitUsage, InputCountRefusal(module.DisplayName(), module.Identity(), 1));
  }
  std::vector<Variation> variations;
  if (const int status = ResolveVariations(module, options.varies, &variations)) return status;
  Picture tile;
  if (const int status = MakeTilePicture(options.input, options.tile, &tile)) return status;
  SheetLayout layout;
  if (const int status = PlanLayout(variations, options.columns, tile, &layout)) return status;
  Picture sheet = BlankSheet(layout);

  glcontext::GLSession gl;
  if (const int status = StartGL(gl, common.verbose)) return status;
  std::vector<PlacedCaption> placed;
  if (const int status = RenderTiles(module, settings, variations, tile, layout, &sheet, &placed)) {
    return status;
  }
  DrawCaptions(placed, layout, &sheet);
  return WriteSheet(options.output, layout.tiles, &sheet);
}

}  // namespace

CommandRun DeclareSheet(CLI::App& command) {
  auto options = std::make_shared<SheetOptions>();
  command.description(
      "Renders one picture (or the built-in test picture) with a parameter stepped across a\n"
      "range and lays the renders out as tiles of one picture, each captioned with the\n"
      "parameter's name and its value (off/on, an option's element, or the module's display\n"
      "text; cut with \"...\" where the tile is too narrow). One --vary makes a row; a second one\n"
      "makes the rows. Tiles are 8 pixels apart and from the edges; the caption strip under each\n"
      "holds one 12-pixel line per --vary (24 pixels from a tile width of 400). A source is\n"
      "handed no picture (and takes no INPUT); a mixer is handed the picture on every input.");
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)")->required();
  command.add_option("INPUT", options->input,
                     "a PNG or JPEG picture (default: the built-in test picture)");
  command
      .add_option("--vary", options->varies,
                  "N values from A to B (N from 1 to " + std::to_string(kMostValues) +
                      "); for an option\n"
                      "parameter A and B may be element names, and the values\n"
                      "snap to its elements (to off and on for a boolean; steps\n"
                      "that would repeat one are refused). --vary NAME alone\n"
                      "takes every element of an option parameter, or off and on\n"
                      "of a boolean. Given once or twice")
      ->type_name("NAME=A..B:N")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false)
      ->required();
  options->outputGiven =
      command
          .add_option("-o,--output", options->output,
                      "the picture file: .png, .jpg, .bmp or .tga, as for render")
          ->type_name("OUTPUT")
          ->required();
  DeclareSetOption(command, &options->assignments,
                   "set a parameter for every tile, by name (any case) or id");
  DeclareSizeOption(command, "--tile", &options->tile, "320x180",
                    "tile size (default " + std::to_string(kDefaultTileWidth) +
                        " wide, as high as the input's aspect\n"
                        "gives; the input is scaled to cover the tile and centred)");
  options->columnsGiven = DeclareCountOption(command, "--columns", &options->columns, kMostValues,
                                             "tiles per row with one --vary (default all)")
                              ->type_name("C");
  return [options](const CommonOptions& common) { return RunSheet(*options, common); };
}

}  // namespace plughost
