// The sound device: the PC speaker, or a Sound Blaster whose players and
// voices take their working names for as long as it is in use.
#include "screens/sound_choice.hpp"

#include <array>
#include <string>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "screens/choice_box.hpp"
#include "screens/session.hpp"

namespace vorn {

namespace {

const std::array<std::string, 3> kLabels = {"PC Speaker.......", "Sound Blaster Pro", "Sound Blaster -16"};

// What the chosen device sets, and a Sound Blaster's renames.
void use_sound_device(PC& pc, Session& s, Int16 chosen) {
  s.sound_device = static_cast<SoundDevice>(chosen);
  if (s.sound_device == SoundDevice::BlasterPro) s.voice_player = "vplay /q";
  if (s.sound_device == SoundDevice::Blaster16) s.voice_player = "play /q";
  if (s.uses_blaster()) {
    pc.run_command("ren *.snd *.voc");
    pc.run_command("ren sound.pch vplay.exe");
    pc.run_command("ren sound2.pch play.exe");
  }
}

}  // namespace

void choose_sound_device(PC& pc, Session& s) {
  PlaceGuard g("SUONI");
  pc.set_color(14, 0);
  pc.locate(4, 32);
  pc.print_text("- Scelta del suono -");
  pc.set_color(15);
  draw_choice_box(pc, 6, 14);
  pc.locate(8, 33);
  pc.print_text(" " + kLabels[0] + " ");
  pc.locate(10, 34);
  pc.print_text(kLabels[1]);
  pc.locate(12, 34);
  pc.print_text(kLabels[2]);
  draw_choice_help(pc);

  const Int16 chosen = choose_option(pc, kLabels, 0, read_option(pc, "sound.cop", 0, 2));
  write_option(pc, "sound.cop", chosen);
  use_sound_device(pc, s, chosen);
}

void use_stored_sound_device(PC& pc, Session& s) {
  PlaceGuard g("SUONI");
  use_sound_device(pc, s, read_option(pc, "sound.cop", 0, 2));
}

}  // namespace vorn
