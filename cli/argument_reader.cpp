#include "cli/argument_reader.h"

#include <algorithm>

#include "cli/edit_distance.h"
#include "cli/exit_status.h"
#include "engine/code_page.h"
#include "engine/file_error.h"
#include "engine/map_edits.h"

namespace quelvo {
namespace {

// The name a person most likely meant by typed: the only one it begins, or
// the one a slip or two of the keyboard away.
std::optional<std::string> Nearest(std::string_view typed, const std::vector<std::string>& names) {
  std::vector<std::string> begun;
  for (const std::string& name : names)
    if (typed.size() >= 2 && name.starts_with(typed)) begun.push_back(name);
  if (begun.size() == 1) return begun.front();
  const std::size_t slips = typed.size() <= 4 ? 1 : 2;
  std::optional<std::string> nearest;
  std::size_t best = slips + 1;
  for (const std::string& name : names)
    if (const std::size_t distance = EditDistance(typed, name); distance < best) {
      best = distance;
      nearest = name;
    }
  return nearest;
}

// The declaration that gives an option its meaning wherever it stands: every
// command takes an option of one name the same way, so that what follows it
// can be read before the command is known.
const OptionDeclaration* DeclaredOption(std::string_view name) {
  if (ArchiveOption().Name() == name) return &ArchiveOption();
  for (const Command& command : Commands())
    for (const OptionDeclaration& option : command.options)
      if (option.takes != Takes::Argument && option.Name() == name) return &option;
  return nullptr;
}

const OptionDeclaration* OptionOf(const Command& command, std::string_view name) {
  if (ArchiveOption().Name() == name) return &ArchiveOption();
  for (const OptionDeclaration& option : command.options)
    if (option.takes != Takes::Argument && option.Name() == name) return &option;
  return nullptr;
}

// One word of the arguments, as the first reading finds it.
struct Word {
  enum class Is { Option, Positional, Unknown } is = Is::Positional;
  std::string typed;
  std::string name = {};                  // an option's, before any "="
  std::optional<std::string> value = {};  // an option's
  const OptionDeclaration* declared = nullptr;
};

// What a first reading finds, before the command is known: the words in
// order, the help asked for, the first option read wrong.
struct FirstReading {
  std::vector<Word> words;
  bool help = false;
  std::optional<std::pair<Text, std::string>> misread;  // the mistake and the option's name
  std::optional<std::size_t> command;                  // the word that names it
};

bool LooksLikeAnOption(std::string_view word) { return word.starts_with('-') && !WholeNumber(word); }

FirstReading ReadWords(std::span<const std::string> arguments) {
  FirstReading reading;
  bool onlyArguments = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& typed = arguments[i];
    if (!onlyArguments && typed == "--") {
      onlyArguments = true;
      continue;
    }
    if (!onlyArguments && (typed == HelpOption || typed == ShortHelpOption)) {
      reading.help = true;
      continue;
    }
    Word word{.typed = typed};
    if (onlyArguments || !LooksLikeAnOption(typed)) {
      if (!reading.command) reading.command = reading.words.size();
      reading.words.push_back(std::move(word));
      continue;
    }
    const std::size_t equals = typed.find('=');
    word.name = typed.substr(0, equals);
    word.declared = typed.starts_with("--") ? DeclaredOption(word.name) : nullptr;
    word.is = word.declared ? Word::Is::Option : Word::Is::Unknown;
    if (word.declared && word.declared->takes == Takes::Nothing && equals != std::string::npos) {
      if (!reading.misread) reading.misread = {Text::FlagTakesNoValue, word.name};
    } else if (word.declared && word.declared->takes == Takes::Value) {
      // An option's value never begins as an option does: "--name --hidden"
      // lacks the name, it does not name the map "--hidden".
      if (equals != std::string::npos && equals + 1 < typed.size()) {
        word.value = typed.substr(equals + 1);
      } else if (equals == std::string::npos && i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
        word.value = arguments[++i];
      } else if (!reading.misread) {
        reading.misread = {Text::OptionNeedsValue, word.name};
      }
    }
    reading.words.push_back(std::move(word));
  }
  return reading;
}

ArgumentMistake Mistake(Text text, std::vector<std::string> fills, int status = Failed) {
  return {text, std::move(fills), status};
}

// The first word the command does not take: an option it has not, or an
// argument past its own; each of them put in line.
std::optional<ArgumentMistake> TakeWords(const Command& command, const FirstReading& reading,
                                         const std::string& context, CommandLine& line) {
  std::vector<const OptionDeclaration*> arguments;
  for (const OptionDeclaration& option : command.options)
    if (option.takes == Takes::Argument) arguments.push_back(&option);
  std::size_t argument = 0;
  for (std::size_t i = 0; i < reading.words.size(); ++i) {
    const Word& word = reading.words[i];
    if (i == reading.command) continue;
    if (word.is == Word::Is::Positional) {
      if (argument == arguments.size()) return Mistake(Text::UnexpectedArgument, {context, word.typed});
      line.*(arguments[argument++]->value) = word.typed;
      continue;
    }
    const OptionDeclaration* option = word.is == Word::Is::Option ? OptionOf(command, word.name) : nullptr;
    if (!option) {
      std::vector<std::string> names{std::string(ArchiveOption().Name()), std::string(HelpOption)};
      for (const OptionDeclaration& own : command.options)
        if (own.takes != Takes::Argument) names.emplace_back(own.Name());
      if (auto meant = Nearest(word.name, names))
        return Mistake(Text::UnknownOptionSuggest, {context, word.typed, *meant});
      return Mistake(Text::UnknownOption, {context, word.typed});
    }
    if (option->takes == Takes::Nothing) line.*(option->flag) = true;
    if (option->takes == Takes::Value) line.*(option->value) = word.value;
  }
  return std::nullopt;
}

// An empty path, or a folder's, names no file: the system would make of it
// the current folder or a name without a file.
bool NamesAFile(const std::string& path) { return !path.empty() && !PathFromUtf8(path).filename().empty(); }

// Whether the values given are what the command's options take, checked in
// the order a person fixes them: the line, the flags that exclude each
// other, the names, the music number.
std::optional<ArgumentMistake> CheckValues(const Command& command, const CommandLine& line) {
  const auto given = [&](const OptionDeclaration& option) { return line.*(option.value); };
  for (const OptionDeclaration& option : command.options)
    if (option.rule == ValueRule::LineNumber && given(option) && !WholeNumber(*given(option)))
      return Mistake(Text::NotALineNumber, {*given(option)});
  const auto named = [&](std::string_view name) {
    for (const OptionDeclaration& option : command.options)
      if (option.Name() == name) return option.GivenIn(line);
    return false;
  };
  for (const Exclusion& exclusion : command.exclusions)
    if (named(exclusion.first) && named(exclusion.second)) return Mistake(exclusion.mistake, {});
  for (const OptionDeclaration* option : {&ArchiveOption()})
    if (given(*option) && !NamesAFile(*given(*option))) return Mistake(Text::NotAFilePath, {std::string(option->Name()), *given(*option)});
  for (const OptionDeclaration& option : command.options)
    if (option.rule == ValueRule::FilePath && given(option) && !NamesAFile(*given(option)))
      return Mistake(Text::NotAFilePath, {std::string(option.Name()), *given(option)});
  for (const OptionDeclaration& option : command.options)
    if (option.rule == ValueRule::Utf8Text && given(option) && !IsUtf8(*given(option)))
      return Mistake(Text::NameNotUtf8, {});
  for (const OptionDeclaration& option : command.options) {
    if (option.rule != ValueRule::MusicNumber || !given(option)) continue;
    const std::optional<long long> number = WholeNumber(*given(option));
    if (!number) return Mistake(Text::NotAMusicNumber, {*given(option)});
    if (!MusicNumberAllowed(*number)) return Mistake(Text::MusicOutOfRange, {*given(option)}, Refused);
  }
  return std::nullopt;
}

}  // namespace

std::optional<long long> WholeNumber(std::string_view text) {
  std::size_t at = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
  if (at == text.size()) return std::nullopt;
  long long value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return std::nullopt;
    value = std::min(value * 10 + (text[at] - '0'), 1'000'000'000'000LL);
  }
  return text.starts_with('-') ? -value : value;
}

ArgumentsRead ReadArguments(std::span<const std::string> arguments, std::string_view program) {
  const FirstReading reading = ReadWords(arguments);
  const Command* command = reading.command ? FindCommand(reading.words[*reading.command].typed) : nullptr;
  if (reading.help) return HelpAsked{command};
  const std::string context = command ? std::string(program) + " " + std::string(command->name) : std::string(program);
  if (reading.misread) return Mistake(reading.misread->first, {context, reading.misread->second});

  if (!command) {
    // The first word that is no option of the program's own: a command
    // mistyped, or an option that belongs to no command.
    for (std::size_t i = 0; i < reading.words.size(); ++i) {
      const Word& word = reading.words[i];
      if (word.is == Word::Is::Option && word.declared == &ArchiveOption()) continue;
      if (word.is != Word::Is::Positional) {
        if (auto meant = Nearest(word.name, {std::string(ArchiveOption().Name()), std::string(HelpOption)}))
          return Mistake(Text::UnknownOptionSuggest, {context, word.typed, *meant});
        return Mistake(Text::UnknownOption, {context, word.typed});
      }
      std::vector<std::string> names;
      for (const Command& known : Commands()) names.emplace_back(known.name);
      if (auto meant = Nearest(word.typed, names))
        return Mistake(Text::UnknownCommandSuggest, {word.typed, *meant, std::string(program)});
      return Mistake(Text::UnknownCommand, {word.typed, CommandNames(), std::string(program)});
    }
    return Mistake(Text::CommandRequired, {CommandNames(), std::string(program)});
  }

  CommandToRun run{command, {}};
  if (auto mistake = TakeWords(*command, reading, context, run.line)) return *mistake;
  for (const OptionDeclaration& option : command->options)
    if (option.required && !(run.line.*(option.value)))
      return Mistake(Text::MissingArgument, {context, std::string(option.label)});
  if (auto mistake = CheckValues(*command, run.line)) return *mistake;
  return run;
}

}  // namespace quelvo
