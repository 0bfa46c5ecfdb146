// quelvo-cli: the map table of Korvel.res from the command line, with the same
// engine and rules as the window, in the user's language.
#include "cli/quelvo_cli.h"

#include <new>
#include <span>

#include "cli/argument_reader.h"
#include "cli/cli_help.h"
#include "cli/cli_texts.h"
#include "cli/command_table.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/session.h"
#include "cli/user_language.h"
#include "engine/code_page.h"
#include "engine/file_error.h"
#include "words/file_error_words.h"

namespace quelvo {
namespace {

// The name the person called the program by, for the usage lines.
std::string ProgramName(const std::vector<std::string>& arguments) {
  const std::string stem = arguments.empty() ? "" : PathText(PathFromUtf8(arguments.front()).stem());
  return stem.empty() ? "quelvo-cli" : stem;
}

int Say(const std::string& text, int status) {
  (status == Done ? PrintOut : PrintErr)(text + "\n");
  return status;
}

// A listing cut short by a full disk or a closed pipe is no listing: a
// script must not take it for one.
int WithOutputWritten(const Words& words, const Command& command, int status) {
  const std::optional<int> failure = StandardOutputFailure();
  if (!failure) return status;
  PrintErr(words(Text::OutputNotWritten, {CauseWords(FileProblem::OfSystem(*failure), words.language())}) + "\n");
  return command.onlyReads ? Failed : status;
}

int Run(const Words& words, const std::vector<std::string>& arguments) {
  const std::string program = ProgramName(arguments);
  const ArgumentsRead read = ReadArguments(std::span(arguments).subspan(arguments.empty() ? 0 : 1), program);
  if (const auto* help = std::get_if<HelpAsked>(&read)) {
    PrintOut(help->command ? CommandHelpText(words, program, *help->command) : MainHelp(words, program));
    return Done;
  }
  if (const auto* mistake = std::get_if<ArgumentMistake>(&read))
    return Say(words(mistake->text, mistake->fills), mistake->status);
  const CommandToRun& run = std::get<CommandToRun>(read);
  try {
    ArchiveCodePage();
  } catch (const CodePageRefused& refused) {
    return Say(words(refused.fault() == CodePageFault::Empty ? Text::CodePageEmpty : Text::CodePageUnknown,
                     {refused.value()}),
               Failed);
  }
  Session session(words, program, run.line);
  int status = Failed;
  try {
    status = run.command->run(session);
  } catch (const FileError& error) {
    status = session.ReportFileError(error);
  }
  return WithOutputWritten(words, *run.command, status);
}

}  // namespace

// Whatever is thrown ends in a message and exit 2, never in an abort: a
// file too large for memory, or a fault of the tool's own.
int RunCli(std::vector<std::string> arguments) {
  Words words(Language::English);
  try {
    words = Words(UserLanguage());
    return Run(words, arguments);
  } catch (const std::bad_alloc&) {
    return Say(words(Text::OutOfMemory), Failed);
  } catch (const std::exception& error) {
    return Say(words(Text::InternalError, {error.what()}), Failed);
  } catch (...) {
    return Say(words(Text::InternalError, {"?"}), Failed);
  }
}

}  // namespace quelvo
