/*
 * Holds the sources that feed a chain: each Input pairs an opened FrameSource with the link it
 * feeds, a texture, its latest frame, its timing and the last failure it reported. Open builds the
 * list, first module's inputs first, and sizes the per-link texture lists. CreateTextures then
 * fills those lists with texture pointers. TakeFrames, run once a frame, uploads each source's
 * newest frame and returns only failure texts not reported before. Open must precede
 * CreateTextures, which indexes furtherTextures by link.
 */
#include "tools/plughost/live/LiveInputs.h"

#include <algorithm>

#include "tools/plughost/ffmpeg/Ffmpeg.h"

namespace plughost {

bool LiveInputs::Open(const std::vector<std::string>& first,
                      const std::vector<std::vector<std::string>>& further,
                      const SourceRequest& shared, std::string* error) {
  // On a failed source, Open answers false with OpenSource's error; the inputs opened before it
  // stay in the list.
  inputs.clear();
  const auto open = [&](const std::string& spec, std::size_t link) {
    SourceRequest request = shared;
    request.spec = spec;
    auto input = std::make_unique<Input>();
    input->source = OpenSource(request, error);
    input->link = link;
    if (!input->source) return false;
    inputs.push_back(std::move(input));
    return true;
  };
  for (const std::string& spec : first) {
    if (!open(spec, 0)) return false;
  }
  // Index 0 of `further` is skipped: link 0's inputs come from `first`. With three entries, links
  // 1 and 2 are opened.
  for (std::size_t link = 1; link < further.size(); ++link) {
    for (const std::string& spec : further[link]) {
      if (!open(spec, link)) return false;
    }
  }
  // At least one slot, so link numbers index it directly; slot 0 stays empty because link-0
  // textures go to firstTextures.
  furtherTextures.assign(std::max<std::size_t>(further.size(), 1), {});
  return true;
}

const FrameSource* LiveInputs::FirstSource() const {
  // Link-0 inputs are pushed first, so the front input belongs to link 0 whenever `first` was
  // non-empty; otherwise this answers null.
  return !inputs.empty() && inputs.front()->link == 0 ? inputs.front()->source.get() : nullptr;
}

void LiveInputs::CreateTextures(std::uint32_t renderWidth, std::uint32_t renderHeight) {
  std::size_t firstCount = 0;
  for (const auto& input : inputs) firstCount += input->link == 0 ? 1 : 0;
  firstTextures.clear();
  // Cleared before rebuilding so a repeated call does not duplicate pointers. The pointers stay
  // valid because each Input lives in its own unique_ptr.
  for (auto& textures : furtherTextures) textures.clear();
  for (auto& input : inputs) {
    // Only a lone first-module input is drawn at the render size, for example a 640x480 picture
    // into a 1280x720 texture. With two first inputs, or on later links, each texture keeps its
    // source's size.
    const bool renderSize = input->link == 0 && firstCount == 1;
    input->texture.Create(renderSize ? renderWidth : input->source->Width(),
                          renderSize ? renderHeight : input->source->Height());
    (input->link == 0 ? firstTextures : furtherTextures[input->link])
        .push_back(&input->texture.Info());
  }
}

void LiveInputs::DestroyTextures() {
  for (auto& input : inputs) input->texture.Destroy();
}

std::vector<std::string> LiveInputs::TakeFrames() {
  std::vector<std::string> failures;
  for (auto& input : inputs) {
    FrameSource& source = *input->source;
    // The time spent in TakeNewest is recorded; the frame is passed only when a new one came.
    const Clock::time_point asked = Clock::now();
    const bool newFrame = source.TakeNewest(&input->frame);
    input->timing.Took(asked, Clock::now(), newFrame ? &input->frame : nullptr);
    if (newFrame) {
      // Without a new frame, the texture keeps its last upload.
      input->texture.Upload(input->frame.rgba.data(), source.Width(), source.Height(),
                            input->frame.topRowFirst);
    }
    const std::string failure = source.Failure();
    // A failure is returned once per distinct text: the same text again yields nothing, a changed
    // text is reported anew.
    if (!failure.empty() && failure != input->reportedFailure) {
      input->reportedFailure = failure;
      failures.push_back(failure);
    }
  }
  return failures;
}

bool LiveInputs::Waiting() const {
  for (const auto& input : inputs) {
    if (input->texture.Empty()) return true;
  }
  return false;
}

// True when an input reported a failure while its texture is still Empty.
bool LiveInputs::FailedEarly() const {
  for (const auto& input : inputs) {
    if (!input->reportedFailure.empty() && input->texture.Empty()) return true;
  }
  return false;
}

void LiveInputs::SetPaused(bool paused) {
  for (auto& input : inputs) {
    input->source->SetPaused(paused);
    // Timing restarts on every pause change, in either direction.
    input->timing.Restart();
  }
}

std::uint64_t LiveInputs::Dropped() const {
  std::uint64_t dropped = 0;
  for (const auto& input : inputs) dropped += input->source->Dropped();
  return dropped;
}

std::string LiveInputs::Names() const {
  if (inputs.empty()) return "none";
  std::string names;
  for (const auto& input : inputs) names += (names.empty() ? "" : " + ") + input->source->Name();
  return names;
}

std::string LiveInputs::FrameRate() const {
  return inputs.empty() ? std::to_string(kDefaultFramesPerSecond)
                        : inputs.front()->source->FrameRate();
}

void LiveInputs::Stop() {
  for (auto& input : inputs) input->source->Stop();
}

std::string LiveInputs::TimingSummary() const {
  std::string summary;
  for (const auto& input : inputs) {
    if (!summary.empty()) summary += "\n";
    // Names prefix the lines only when there is more than one input.
    if (inputs.size() > 1) summary += input->source->Name() + ": ";
    summary += input->timing.Summary();
  }
  return summary;
}

}  // namespace plughost
