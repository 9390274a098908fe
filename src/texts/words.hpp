// The game's texts in the player's language. The code writes each text as the
// original game drew it, in Italian and in code page 437 bytes, and asks for
// it in the language of the session:
//
//   print_at(pc, 15, 9, say(s.language, "Suono:"));
//
// The translations come from the catalogs of po/, read into a table at build
// time; a text the code names that po/it.po lacks does not compile. A
// translation a catalog lacks, or one that would not fit its place, is not in
// the table, and the original shows there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "texts/texts_table.hpp"

namespace vorn {

// A language of the catalogs, by its place in them; the first is the
// original's, Italian, and the one a session has unless it is told otherwise.
enum class Language : std::uint8_t { Italian = 0 };

inline constexpr std::size_t kLanguageCount = texts_table::kLanguageCodes.size();

// The language's two-letter code ("it", "en"), as the settings, the command
// line, the page and the recordings name it.
inline std::string_view language_code(Language language) {
  return texts_table::kLanguageCodes[static_cast<std::size_t>(language)];
}

inline std::optional<Language> language_named(std::string_view code) {
  const auto& codes = texts_table::kLanguageCodes;
  const auto found = std::find(codes.begin(), codes.end(), code);
  if (found == codes.end()) return std::nullopt;
  return static_cast<Language>(found - codes.begin());
}

// What a recording keeps of its language: no code for the original Italian,
// so that an Italian session's bytes are those of every older recording.
inline std::string recorded_language_code(Language language) {
  return language == Language::Italian ? std::string() : std::string(language_code(language));
}

// The language a recording's code names: Italian for none, nothing for a
// code this vorn lacks.
inline std::optional<Language> recorded_language(std::string_view code) {
  return code.empty() ? std::optional<Language>(Language::Italian) : language_named(code);
}

// An original text, found in the table when the program is compiled.
class Words {
 public:
  consteval Words(const char* original) : index_(index_of(original)) {}

  std::size_t index() const { return index_; }
  std::string_view original() const { return texts_table::kOriginals[index_].text; }
  // The cells it may take where it is drawn.
  int room() const { return texts_table::kOriginals[index_].room; }

 private:
  static consteval std::size_t index_of(std::string_view original) {
    for (std::size_t i = 0; i < texts_table::kOriginals.size(); ++i)
      if (texts_table::kOriginals[i].text == original) return i;
    throw "a text that po/it.po does not hold";
  }
  std::size_t index_;
};

inline std::string_view say(Language language, Words words) {
  const std::string_view translated =
      texts_table::kTranslations[static_cast<std::size_t>(language)][words.index()];
  return translated.empty() ? words.original() : translated;
}

// The text, with blanks after it up to `width` cells: a text drawn over
// another in the same place covers all of it.
inline std::string say_padded(Language language, Words words, std::size_t width) {
  std::string text(say(language, words));
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace vorn
