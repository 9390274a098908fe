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
constexpr Int16 kFast = 2;

// The question in the session's language; its labels live in `labels`.
ChoiceScreen processor_question(Language language, std::array<std::string, 3>& labels) {
  labels = {"", std::string(say(language, "tipo Lento ......")), std::string(say(language, "tipo Veloce......"))};
  return {
      .title = say(language, "- Microprocessore -"),
      .title_column = 33,
      .box_top = 8,
      .labels = labels,
      .first = 1,
      .file = "proce.tip",
      .language = language,
  };
}

void use_processor(Session& s, Int16 chosen) {
  if (chosen == kFast) s.processor = ProcessorClass::Fast;
}

const std::array<std::string, 3> kSoundLabels = {"PC Speaker.......", "Sound Blaster Pro", "Sound Blaster -16"};

ChoiceScreen sound_question(Language language) {
  return {
      .title = say(language, "- Scelta del suono -"),
      .title_column = 32,
      .box_top = 6,
      .labels = kSoundLabels,
      .first = 0,
      .file = "sound.cop",
      .language = language,
  };
}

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
  std::array<std::string, 3> labels;
  use_processor(s, ask_choice(pc, processor_question(s.language, labels)));
}

void use_stored_processor(PC& pc, Session& s) {
  PlaceGuard g("PROCES");
  std::array<std::string, 3> labels;
  use_processor(s, remembered_choice(pc, processor_question(s.language, labels)));
}

void choose_sound_device(PC& pc, Session& s) {
  PlaceGuard g("SUONI");
  use_sound_device(pc, s, ask_choice(pc, sound_question(s.language)));
}

void use_stored_sound_device(PC& pc, Session& s) {
  PlaceGuard g("SUONI");
  use_sound_device(pc, s, remembered_choice(pc, sound_question(s.language)));
}

}  // namespace vorn
