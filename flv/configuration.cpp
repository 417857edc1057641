/*
 * Extracts each track's decoder configuration from a sequence header tag, and compares
 * configurations. configurationsOf parses the body as video or audio and lists its tracks.
 * configurations then turns each track into a TrackConfiguration. A track from a packet of several
 * is rebuilt through alone as a one-track multitrack header, so that it can be written again
 * without touching the other tracks.
 */
#include "flv/configuration.h"

#include "flv/audio.h"
#include "flv/video.h"

#include <algorithm>

namespace tl::flv {

bool Configuration::sameAs(const Configuration& other) const {
    // Only the codec and the record count, so bytes before the record, legacy or enhanced, make no
    // difference.
    return codec_ == other.codec_ && std::ranges::equal(record(), other.record());
}

namespace {

// A header of one track, in the one-track multitrack form, for a track whose configuration came
// in a packet of several: written again on its own, the packet would also set the other tracks
// to what they were then.
Configuration alone(std::span<const std::uint8_t> body, const MediaTag& tag,
                    std::uint8_t multitrackType, const TrackPart& part, std::size_t end) {
    // Keeps the high nibble of the original first byte and puts the multitrack packet type in its
    // low nibble; the second byte gives the OneTrack layout and the original packet type. After
    // the FourCC and id the record starts at offset 2 + 4 + 1 = 7.
    Bytes header{static_cast<std::uint8_t>((body[0] & 0xF0) | multitrackType),
                 static_cast<std::uint8_t>(static_cast<std::uint8_t>(Multitrack::OneTrack) << 4 |
                                           *tag.packetType)};
    appendU32(header, part.codec);
    header.push_back(part.id);
    const std::size_t recordOffset = header.size();
    header.insert(header.end(), body.begin() + static_cast<std::ptrdiff_t>(part.offset),
                  body.begin() + static_cast<std::ptrdiff_t>(end));
    return {part.codec, std::move(header), recordOffset};
}

std::vector<TrackConfiguration> configurations(std::span<const std::uint8_t> body,
                                               const MediaTag& tag,
                                               const std::vector<TrackPart>& parts,
                                               std::uint8_t multitrackType) {
    if (tag.role != PacketRole::SequenceHeader)
        return {};
    const bool several = tag.multitrack && *tag.multitrack != Multitrack::OneTrack;
    std::vector<TrackConfiguration> result;
    for (const TrackPart& part : parts) {
        // A track that runs to the end of the body ends at its size.
        const std::size_t end = part.end == kToTheEnd ? body.size() : part.end;
        // One unreadable track, with no codec or a range outside the body, voids the whole header:
        // the result is empty.
        if (part.codec == kNoCodec || end > body.size() || part.offset > end)
            return {};
        TrackConfiguration& track = result.emplace_back(TrackConfiguration{part.id, {}});
        // An empty record still yields an entry for its track, with no configuration.
        if (part.offset == end)
            continue;
        if (several)
            track.configuration = alone(body, tag, multitrackType, part, end);
        else
            track.configuration =
                Configuration(part.codec, Bytes(body.begin(), body.end()), part.offset);
    }
    return result;
}

} // namespace

std::vector<TrackConfiguration> configurationsOf(TagType type, std::span<const std::uint8_t> body) {
    if (type == TagType::Video) {
        const VideoTag tag = parseVideoTag(body);
        return configurations(body, tag, videoTracks(body, tag),
                              static_cast<std::uint8_t>(VideoPacketType::Multitrack));
    }
    const AudioTag tag = parseAudioTag(body);
    return configurations(body, tag, audioTracks(body, tag),
                          static_cast<std::uint8_t>(AudioPacketType::Multitrack));
}

} // namespace tl::flv
