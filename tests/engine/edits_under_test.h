#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/apply_listing.h"
#include "engine/file_error.h"
#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/generations.h"

namespace quelvo::test {

// The two edits of the archive that the fault tests put under faults: an
// append, and a modify that changes the length of a name.
using Edit = std::function<EditOutcome(MapTable&, const std::filesystem::path&)>;

struct NamedEdit {
  const char* what;
  Edit run;
};

inline const NamedEdit Edits[] = {
    {"append", [](MapTable& t, const std::filesystem::path& p) { return AppendMap(t, p, u"Added", u"5", true); }},
    {"modify", [](MapTable& t, const std::filesystem::path& p) { return ModifyMap(t, p, 1, u"Renamed!", u"5", true); }},
};

// After an edit that kept its backups by copying: both hold the archive as
// it was, and nothing else is left beside it.
inline void ExpectBackupsOf(const LoadedArchive& loaded) {
  EXPECT_TRUE(fixture::SameBytes(fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Previous)), loaded.before));
  EXPECT_TRUE(fixture::SameBytes(fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Original)), loaded.before));
  EXPECT_EQ(loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
}

// What a command reported: done (with its notes) or not.
struct Reported {
  bool done = false;
  EditNotes notes;
};

// Every command that replaces the archive: the edits of the window and of
// quelvo-cli, a whole listing applied, and both undos. withBackups: the
// archive starts with a Korvel.res.bak and a Korvel.res.orig of its own;
// without, the command is the first edit and makes both.
struct NamedCommand {
  const char* what;
  std::function<Reported(MapTable&, const std::filesystem::path&)> run;
  bool withBackups = true;
};

inline Reported ReportedEdit(const EditOutcome& outcome) {
  if (const auto* written = std::get_if<EditWritten>(&outcome)) return {true, written->notes};
  return {};
}

inline Reported ApplyAListing(MapTable& table, const std::filesystem::path& path) {
  MapListing listing;
  listing.maps.push_back({2, 102, u"Applied name", std::nullopt, std::nullopt});
  listing.added.push_back({u"Added by apply", 3, true});
  FileProblem problem;
  auto edit = FileEdit::Begin(path, problem);
  if (!edit) return {};
  const ListingResult result = ApplyMapListing(table, *edit, listing, false);
  return {result.status == ListingOutcome::Written, result.notes};
}

inline Reported Undo(const std::filesystem::path& path, Backup which) {
  const RestoreOutcome outcome = RestoreArchive(path, which);
  if (const auto* restored = std::get_if<ArchiveRestored>(&outcome)) return {true, restored->notes};
  return {};
}

// A test name's part for each command ("undo --original": UndoOriginal).
inline std::string CommandTestName(const NamedCommand& command) {
  std::string name;
  bool upper = true;
  for (const char c : std::string_view(command.what)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

inline const NamedCommand Commands[] = {
    {"the first edit", [](MapTable& t, const auto& p) { return ReportedEdit(AppendMap(t, p, u"Added", u"5", true)); }, false},
    {"append", [](MapTable& t, const auto& p) { return ReportedEdit(AppendMap(t, p, u"Added", u"5", true)); }},
    {"modify", [](MapTable& t, const auto& p) { return ReportedEdit(ModifyMap(t, p, 1, u"Renamed!", u"5", true)); }},
    {"apply", [](MapTable& t, const auto& p) { return ApplyAListing(t, p); }},
    {"undo", [](MapTable&, const auto& p) { return Undo(p, Backup::Previous); }},
    {"undo --original", [](MapTable&, const auto& p) { return Undo(p, Backup::Original); }},
};

// One run of FailEveryCallInTurn: a command of Commands, failing once or
// from then on.
struct FailingCommand {
  std::size_t command;
  bool persistent;
};

inline std::vector<FailingCommand> EveryFailingCommand() {
  std::vector<FailingCommand> runs;
  for (std::size_t command = 0; command < std::size(Commands); ++command) {
    for (bool persistent : {false, true}) runs.push_back({command, persistent});
  }
  return runs;
}

inline void PrintTo(const FailingCommand& run, std::ostream* out) {
  *out << Commands[run.command].what << (run.persistent ? ", failing onwards" : ", failing once");
}

inline std::string FailingCommandName(const ::testing::TestParamInfo<FailingCommand>& info) {
  return CommandTestName(Commands[info.param.command]) + (info.param.persistent ? "FailingOnwards" : "FailingOnce");
}

// The archive of the fault runs, loaded, with its backups (bytes of their
// own) when the command starts with them.
struct FaultRun {
  LoadedArchive loaded;
  const std::filesystem::path& path = loaded.disk.path;
  FaultRun(const FixtureArchive& archive, bool withBackups) : loaded(archive) {
    if (!withBackups) return;
    fixture::WriteFile(BackupPath(path, Backup::Previous), FixtureArchive{{Map(90, "Before the edit")}}.Encode());
    fixture::WriteFile(BackupPath(path, Backup::Original), FixtureArchive{{Map(80, "As shipped")}}.Encode());
  }
  fixture::Generations Now() const { return fixture::Generations::Of(path); }
};

// A folder that takes no second names, as NoLinks (a fault table of the
// system's file layer, installed by Scope) makes one: the link fails with
// linkError, and the disk is full once fullAfterFlushes files were flushed
// (0: never). failing: the backup the refusal then names.
template <typename Error>
struct Linkless {
  const char* what;
  Error linkError;
  int fullAfterFlushes;
  Backup failing;
};

// Where the folder cannot take a second name, the backups are copies;
// where a copy cannot be made either, or the link fails for another reason,
// the edit is refused and nothing is written. Korvel.res.orig is always a
// copy, made before the archive is replaced: when that fails, nothing has
// changed.
template <typename Scope, typename NoLinks, typename Error>
void ExpectABackupThatCannotBeKeptToRefuseTheEdit(std::initializer_list<Linkless<Error>> cases) {
  {
    LoadedArchive loaded(Maps(3));
    NoLinks fat;
    {
      Scope scope(fat);
      ASSERT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true)));
    }
    ExpectBackupsOf(loaded);
  }
  for (const Linkless<Error>& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedArchive loaded(Maps(3));
    NoLinks refusing;
    refusing.linkError = c.linkError;
    refusing.fullAfterFlushes = c.fullAfterFlushes;
    {
      Scope scope(refusing);
      try {
        AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true);
        ADD_FAILURE() << "written without its backup";
      } catch (const FileError& error) {
        EXPECT_EQ(error.action(), FileAction::MakeBackup) << error.what();
        EXPECT_EQ(error.detail().filename(), BackupPath(loaded.disk.path, c.failing).filename());
      }
    }
    EXPECT_TRUE(SameBytes(loaded.disk.Read(), loaded.before));
    EXPECT_EQ(loaded.disk.dir.Names(), std::vector<std::string>{"Korvel.res"});
  }
}

// Runs every command that starts with its backups through calls (a fault
// table installed by Scope) that keep its new file from the archive's
// place: each must fail, the archive and both backups as they were.
template <typename Scope, typename Calls>
void ExpectEveryCommandToFailLeavingAllAsItWas(Calls& calls) {
  for (const NamedCommand& command : Commands) {
    if (!command.withBackups) continue;
    SCOPED_TRACE(command.what);
    FaultRun run(Maps(3), true);
    const fixture::Generations before = run.Now();
    Reported reported;
    {
      Scope scope(calls);
      try {
        reported = command.run(*run.loaded.table, run.path);
      } catch (const FileError&) {
      }
    }
    EXPECT_FALSE(reported.done);
    EXPECT_TRUE(fixture::AsBefore(before, run.Now()));
  }
}

// Runs every command that starts with its backups through calls (a fault
// table installed by Scope) that fail a step once the archive was replaced,
// one that only makes the change last through a power failure: each is
// done, with a note, the archive and both backups moved on.
template <typename Scope, typename Calls>
void ExpectEveryCommandDoneWithANote(Calls& calls) {
  for (const NamedCommand& command : Commands) {
    if (!command.withBackups) continue;
    SCOPED_TRACE(command.what);
    FaultRun run(Maps(3), true);
    const fixture::Generations before = run.Now();
    const Bytes expected = command.what == std::string("undo")            ? before.previous.bytes
                           : command.what == std::string("undo --original") ? before.original.bytes
                                                                          : Bytes();
    Reported reported;
    {
      Scope scope(calls);
      EXPECT_NO_THROW(reported = command.run(*run.loaded.table, run.path));
    }
    EXPECT_TRUE(reported.done);
    EXPECT_TRUE(reported.notes.mayNotSurvivePowerFailure);
    EXPECT_TRUE(fixture::MovedOn(before, run.Now(), expected.empty() ? run.loaded.disk.Read() : expected));
  }
}

// Anyone who may write the folder can take the names an edit would give its
// files (every second counter of this process, in each form) with something
// that is no file of ours (plant): every such name is passed by, left as it
// is (stillPlanted), and the edit goes through.
template <typename Plant, typename StillPlanted>
void ExpectNamesTakenByOthersPassedBy(std::uint64_t process, Plant plant, StillPlanted stillPlanted) {
  FaultRun run(Maps(3), true);
  std::vector<std::filesystem::path> planted;
  for (int k = 2; k <= 400; k += 2) {
    const std::string number = std::to_string(process) + "-" + std::to_string(k);
    for (const std::string& name : {".Korvel.res.quelvo-" + number, ".Korvel.res.quelvo-" + number + ".previous"}) {
      planted.push_back(run.loaded.disk.dir / name);
      ASSERT_TRUE(plant(planted.back())) << name;
    }
  }
  const fixture::Generations before = run.Now();
  EXPECT_TRUE(Written(AppendMap(*run.loaded.table, run.path, u"Added", u"1", true)));
  EXPECT_TRUE(fixture::MovedOn(before, run.Now(), run.loaded.disk.Read()));
  for (const std::filesystem::path& name : planted) EXPECT_TRUE(stillPlanted(name)) << name;
}

// For every call a command makes, fails that call (once, and from there on)
// through Faulty, a fault table of the system's file layer installed by
// Scope, and judges the archive and both backups together: a reported
// failure (an error, or a command not done) leaves each as it was, bytes
// and file; a reported success moves each on (Korvel.res.bak may instead
// wait under the name the notes give, for the next edit), and a failure
// leaves the table as it was shown. The next command that takes the edit
// lock then leaves the same state with nothing else beside it, and the one
// after that works: after a single failure, the very command that failed.
// Faulty counts its calls (calls)
// and fails call failAt (and every later one when persistent) with error.
// One command and one kind of failure per run, so that the runs spread over
// the test runner's processes. Returns how many faults it injected.
template <typename Faulty, typename Scope, typename Error>
int FailEveryCallInTurn(const NamedCommand& command, bool persistent, Error oddError, Error evenError) {
  const FixtureArchive archive = [] { auto a = Maps(3); a.after = fixture::RoomThenData(512, 5000, std::byte{0x3C}); return a; }();
  int injections = 0;
  {
    Bytes newBytes;
    int total = 0;
    {
      FaultRun run(archive, command.withBackups);
      Faulty counting;
      Scope scope(counting);
      EXPECT_TRUE(command.run(*run.loaded.table, run.path).done) << command.what;
      total = counting.calls;
      newBytes = run.loaded.disk.Read();
    }
    {
      for (int k = 1; k <= total; ++k) {
        SCOPED_TRACE(std::string(command.what) + " failing call " + std::to_string(k) + (persistent ? " onwards" : " once"));
        FaultRun run(archive, command.withBackups);
        const fixture::Generations before = run.Now();
        const auto shown = std::make_unique<MapTable>(*run.loaded.table);
        Faulty faulty;
        faulty.failAt = k;
        faulty.persistent = persistent;
        faulty.error = k % 2 ? oddError : evenError;
        Reported reported;
        {
          Scope scope(faulty);
          try {
            reported = command.run(*run.loaded.table, run.path);
          } catch (const FileError& error) {
            EXPECT_EQ(error.path(), run.path);
            EXPECT_NE(std::string(error.what()).find("Korvel.res"), std::string::npos);
          }
        }
        ++injections;
        const auto& kept = reported.notes.previousArchiveKept;
        const std::optional<std::filesystem::path> keptAs = kept ? std::optional(kept->keptAs) : std::nullopt;
        if (reported.done) {
          EXPECT_TRUE(fixture::MovedOn(before, run.Now(), newBytes, keptAs, kept && kept->original.has_value()));
        } else {
          EXPECT_TRUE(fixture::AsBefore(before, run.Now()));
        }
        // What the command left (a temporary file it could not remove, the
        // archive as it was waiting for Korvel.res.bak) the next command
        // clears up, under the lock, before anything else; and the one after
        // works. (Through calls that fail nothing, for their quick syncs.)
        const std::vector<std::string> names = run.loaded.disk.dir.Names();
        const bool leftSomething = std::any_of(names.begin(), names.end(), [](const std::string& name) {
          return name.starts_with(".Korvel.res.quelvo-");
        });
        Faulty sound;
        Scope scope(sound);
        {
          FileProblem problem;
          EXPECT_TRUE(FileEdit::Begin(run.path, problem).has_value());
        }
        const fixture::Generations after = run.Now();
        EXPECT_TRUE(reported.done ? fixture::MovedOn(before, after, newBytes) : fixture::AsBefore(before, after));
        EXPECT_EQ(run.loaded.disk.dir.Names(), after.Names());
        // A failure leaves the table as it was shown; once the cause is gone,
        // the same command does what it would have done (tried after the
        // single failures: a lasting one leaves the same table).
        if (!reported.done) {
          EXPECT_TRUE(SameTable(*run.loaded.table, *shown));
          if (!persistent) {
            EXPECT_TRUE(command.run(*run.loaded.table, run.path).done);
            EXPECT_TRUE(fixture::MovedOn(after, run.Now(), newBytes));
            EXPECT_EQ(run.loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
          }
        }
        if (!leftSomething) continue;
        LoadMapTable(*run.loaded.table, run.path);
        EXPECT_TRUE(Written(ModifyMap(*run.loaded.table, run.path, 0, u"Recovered", u"1", true)));
        EXPECT_EQ(run.loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
      }
    }
  }
  return injections;
}

}  // namespace quelvo::test

namespace quelvo::test {

// An edit whose move to Korvel.res.bak fails, and whose putting back of the
// archive fails too (calls installed by Scope: another program holds the
// files, or the disk fails), stands with a note: the archive as it was is
// then a leftover, which FindLeftovers reports as to be completed, and which
// the next edit completes (Korvel.res.bak holds it until that edit's own
// commit moves it on). release: lets the files go before the next edit.
template <typename Scope, typename Calls>
void ExpectAKeptPreviousArchiveToBeReportedAndCompleted(Calls& calls, const std::function<void()>& release) {
  FaultRun run(Maps(3), true);
  const fixture::Generations before = run.Now();
  EditOutcome result;
  {
    Scope scope(calls);
    result = AppendMap(*run.loaded.table, run.path, u"Kept", u"1", true);
  }
  release();
  ASSERT_TRUE(Written(result));
  const EditNotes& notes = std::get<EditWritten>(result).notes;
  ASSERT_TRUE(notes.previousArchiveKept.has_value());
  const auto kept = notes.previousArchiveKept->keptAs.filename();
  const std::vector<LeftoverName> found = FindLeftovers(run.path);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, kept);
  EXPECT_EQ(found[0].kind, LeftoverName::Kind::PreviousArchive);
  EXPECT_EQ(found[0].next, LeftoverName::NextEdit::Completes);

  const Bytes afterKept = run.loaded.disk.Read();
  FileProblem problem;
  {
    auto next = FileEdit::Begin(run.path, problem);  // completes, under the lock, before reading
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(run.path, Backup::Previous)), before.archive.bytes));
  }
  EXPECT_TRUE(FindLeftovers(run.path).empty());
  EXPECT_TRUE(fixture::MovedOn(before, run.Now(), afterKept));
  EXPECT_EQ(run.loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
}

}  // namespace quelvo::test
