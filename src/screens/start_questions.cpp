// The processor class: slow machines count their loops as they are, fast
// ones stretch them. The sound device: the PC speaker, or a Sound Blaster
// whose players and voices take their working names for as long as it is
// in use.
#include "screens/start_questions.hpp"

#include <array>
#include <string>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "screens/choice_screen.hpp"
#include "screens/session.hpp"

namespace vorn {

namespace {

// Option 0 is no option: the file holds 1 or 2.
const std::array<std::string, 3> kProcessorLabels = {"", "tipo Lento ......", "tipo Veloce......"};
constexpr Int16 kFast = 2;

const ChoiceScreen kProcessorQuestion{
    .title = "- Microprocessore -",
    .title_column = 33,
    .box_top = 8,
    .labels = kProcessorLabels,
    .first = 1,
    .file = "proce.tip",
};

void use_processor(Session& s, Int16 chosen) {
  if (chosen == kFast) s.processor = ProcessorClass::Fast;
}

const std::array<std::string, 3> kSoundLabels = {"PC Speaker.......", "Sound Blaster Pro", "Sound Blaster -16"};

const ChoiceScreen kSoundQuestion{
    .title = "- Scelta del suono -",
    .title_column = 32,
    .box_top = 6,
    .labels = kSoundLabels,
    .first = 0,
    .file = "sound.cop",
};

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

void choose_processor(PC& pc, Session& s) {
  PlaceGuard g("PROCES");
  use_processor(s, ask_choice(pc, kProcessorQuestion));
}

void use_stored_processor(PC& pc, Session& s) {
  PlaceGuard g("PROCES");
  use_processor(s, remembered_choice(pc, kProcessorQuestion));
}

void choose_sound_device(PC& pc, Session& s) {
  PlaceGuard g("SUONI");
  use_sound_device(pc, s, ask_choice(pc, kSoundQuestion));
}

void use_stored_sound_device(PC& pc, Session& s) {
  PlaceGuard g("SUONI");
  use_sound_device(pc, s, remembered_choice(pc, kSoundQuestion));
}

}  // namespace vorn
