// How fast a game runs. The old game paced a lane step by counting keyboard
// reads, which take no time on today's machines; vorn gives each lane step a
// fixed span of real time instead.
#pragma once

namespace vorn {

// A lane step with no key pressed lasts this long (a sweep of six, 84 ms), in
// both classes. In the fast class a key ends the wait at once, as the reads
// did; in the slow class the one read is followed by the rest of the span.
inline constexpr double kLaneStepMs = 14.0;

}  // namespace vorn
