// Links that carry a whole recording in their fragment, so that a game can
// be shared as a line of text: BASE#replay= and the recording's bytes in
// base64url (the stream is already compressed). A link is data: it is
// decoded and then checked as a recording file is, and nothing is run or
// fetched because of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/replay.hpp"

namespace vorn {

// The most a recording may hold to travel in a link: a three-minute game
// holds a few kilobytes, and far longer links are cut by mail programs,
// chats and browsers.
inline constexpr std::size_t kMostLinkedRecordingBytes = 64 * 1024;
// The most events a link's recording may hold: 64 KB of a session played
// hold about 80,000, so only a made-up link holds more. Half a file's limit:
// the page reads one in about five seconds, showing how far it has come.
inline constexpr std::size_t kMostLinkedEvents = std::size_t{1} << 22;

// Where a link leads when no base is given: the page as `./dev web` serves it.
inline constexpr std::string_view kDefaultLinkBase = "http://127.0.0.1:8000/";

// The link to `recording` (its bytes as a file holds them) under `base`.
// Throws RecordingError for bytes that are no recording this vorn plays, one
// too large for a link, or a base that has a fragment of its own.
std::string replay_link(std::string_view recording, std::string_view base = kDefaultLinkBase);

// Whether a --replay argument is a link, or a link's fragment ("#replay=..."
// or "replay=..."), rather than a file's name.
bool is_replay_link(std::string_view argument);

// The bytes of the recording a link (or its fragment) carries, or
// RecordingError: damaged base64url, or too large.
std::string recording_bytes_of_link(std::string_view link);

// The recording a link carries, checked as a recording file is (format
// version, start flags, the record files it names, its events), and held to
// a link's own limit of events.
Recording recording_from_link(std::string_view link, const RecordingLimits& limits = {});

// A --replay argument: a link, or else the name of a recording file.
Recording read_recording_or_link(std::string_view argument, const RecordingLimits& limits = {});

// How a message names a --replay argument: a link by that word alone (it
// may be tens of kilobytes long), a file by its name.
std::string replay_argument_shown(std::string_view argument);

}  // namespace vorn
