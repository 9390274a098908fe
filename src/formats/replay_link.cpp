/*
 * Packs a recording's bytes into the fragment of a web address and unpacks them again. Making a
 * link parses the recording only to check it: the text carries the bytes as they were given.
 * Reading tells a link from a file's name, decodes the payload under the byte limit, and hands the
 * result to parse_recording under the event limit. What this code itself refuses leaves as a
 * RecordingError.
 */
#include "formats/replay_link.hpp"

#include <algorithm>

#include "formats/base64url.hpp"

namespace vorn {

namespace {

constexpr std::string_view kFragmentKey = "replay=";

// Rounds up, so that a recording just past the limit doesn't read as equal to it: 65537 bytes show
// as 65 KB against the limit's 64 KB.
std::string kilobytes(std::size_t bytes) { return std::to_string((bytes + 1023) / 1024) + " KB"; }

std::string too_large(std::size_t bytes) {
  return "the recording holds " + kilobytes(bytes) + ", more than the " + kilobytes(kMostLinkedRecordingBytes) +
         " a link may carry; share the file itself instead";
}

}  // namespace

std::string replay_link(std::string_view recording, std::string_view base) {
  if (base.find('#') != std::string_view::npos)
    throw RecordingError("the link's base address has a fragment of its own (a '#'); give it without one");
  if (recording.size() > kMostLinkedRecordingBytes) throw RecordingError(too_large(recording.size()));
  // Only a recording that plays from a link is worth one, and a damaged one
  // is no proof of its game.
  RecordingLimits linked;
  linked.most_events = kMostLinkedEvents;
  if (const Recording rec = parse_recording(recording, linked); rec.damage)
    throw RecordingError(damage_message(*rec.damage));
  return std::string(base) + "#" + std::string(kFragmentKey) + base64url_encode(recording);
}

bool is_replay_link(std::string_view argument) {
  return argument.starts_with(kFragmentKey) || argument.find("#" + std::string(kFragmentKey)) != std::string_view::npos;
}

std::string recording_bytes_of_link(std::string_view link) {
  const std::size_t hash = link.find("#" + std::string(kFragmentKey));
  // Without a '#' the whole text is tried as a bare fragment.
  std::string_view text = hash == std::string_view::npos ? link : link.substr(hash + 1);
  if (!text.starts_with(kFragmentKey)) throw RecordingError("the link carries no recording (no #replay=)");
  text.remove_prefix(kFragmentKey.size());
  // Refused before it is decoded: four characters carry three bytes.
  if (text.size() / 4 * 3 > kMostLinkedRecordingBytes) throw RecordingError(too_large(text.size() / 4 * 3));
  std::optional<std::string> bytes = base64url_decode(text);
  if (!bytes) throw RecordingError("the link is damaged: its recording is not whole base64url");
  // The estimate above leaves out an unfinished last group: 87383 characters count as 65535 bytes
  // but decode to 65537.
  if (bytes->size() > kMostLinkedRecordingBytes) throw RecordingError(too_large(bytes->size()));
  return std::move(*bytes);
}

Recording recording_from_link(std::string_view link, const RecordingLimits& limits) {
  RecordingLimits linked = limits;
  // A caller may lower the link's limit of events, never raise it.
  linked.most_events = std::min(limits.most_events, kMostLinkedEvents);
  return parse_recording(recording_bytes_of_link(link), linked);
}

Recording read_recording_or_link(std::string_view argument, const RecordingLimits& limits) {
  if (is_replay_link(argument)) return recording_from_link(argument, limits);
  return read_recording(std::filesystem::path(argument), limits);
}

std::string replay_argument_shown(std::string_view argument) {
  return is_replay_link(argument) ? std::string("the link") : std::string(argument);
}

}  // namespace vorn
