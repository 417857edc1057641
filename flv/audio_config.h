#pragma once

// The audio format of the codecs that describe it in a configuration or in every frame, for
// files whose own metadata does not give it. Each parser returns nothing for bytes cut short or
// malformed.

#include "flv/audio.h"
#include "flv/codec.h"

#include <optional>
#include <span>

namespace tl::flv {

// AAC's AudioSpecificConfig.
std::optional<AudioFormat> aacAudioFormat(std::span<const std::uint8_t> config);
// Opus's identification header ("OpusHead", as FLV carries it) or MP4's dOps, which holds the
// same fields. Opus always plays at 48 kHz, whatever rate its input had.
std::optional<AudioFormat> opusAudioFormat(std::span<const std::uint8_t> header);
// FLAC's STREAMINFO block, alone or after its block header, and after the "fLaC" marker.
std::optional<AudioFormat> flacAudioFormat(std::span<const std::uint8_t> config);
// The syncinfo and bit stream information that begin every AC-3 or E-AC-3 frame.
std::optional<AudioFormat> ac3AudioFormat(std::span<const std::uint8_t> frame);

// From a sequence header's configuration record: AAC, Opus and FLAC.
std::optional<AudioFormat> configurationAudioFormat(CodecId codec,
                                                    std::span<const std::uint8_t> record);
// From a coded frame's codec data, after the FLV audio header: AC-3 and E-AC-3, which have no
// configuration of their own.
std::optional<AudioFormat> frameAudioFormat(CodecId codec, std::span<const std::uint8_t> payload);

} // namespace tl::flv
