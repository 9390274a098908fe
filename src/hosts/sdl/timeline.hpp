// The theatre's timeline as the window draws it over the picture: the
// session's bar with the part played, its markers and where it stands, and
// above it the time played, the whole time, the speed and whether it plays.
// Like the window's other texts it is never part of the emulated screen.
#pragma once

struct SDL_Renderer;
struct SDL_Rect;

namespace vorn {

class Theatre;

// Draws over the picture placed at `picture`, as the theatre stands at real_ms;
// with `clip_key`, the key that saves the stretch between the markers around
// the moment as a video stands at the right.
void draw_timeline(SDL_Renderer* renderer, const SDL_Rect& picture, const Theatre& theatre, double real_ms,
                   bool clip_key);

}  // namespace vorn
