/*
 * Runs quelvo-cli as a separate process on small archives made for the test, and checks its exit
 * status, both output streams and the bytes left on disk. A FixtureArchive is written out by
 * ArchiveOnDisk, RunCli puts --archive before the command, and the file read back is compared with
 * the encoding of an expected fixture. Status 0 means done; 1 a request refused or a check with
 * something to report; 2 a wrong command line, a file that cannot be used or an unusable code
 * page. Steps within a test build on the archive the earlier ones left, so their order matters.
 */
#include <nlohmann/json.hpp>

#include "tests/engine/engine_test_support.h"
#include "engine/code_page.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/platform.h"
#include "tests/fixture/run_process.h"
#include "words/file_error_words.h"

namespace quelvo::test {
namespace quelvo_cli_test {

using fixture::ProcessResult;

const std::string Cli = fixture::CliUnderTest();

// Puts --archive and the disk's path before the arguments, so that a test's list starts with the
// command. The list is taken by value: the caller's own, often a row of a case table, stays as it
// was. Entries of environment have the form NAME=value. A test that needs a certain current
// folder, or no --archive at all, calls RunProcess itself.
ProcessResult RunCli(const ArchiveOnDisk& disk, std::vector<std::string> arguments,
                  std::vector<std::string> environment = {}) {
  arguments.insert(arguments.begin(), {"--archive", PathText(disk.path)});
  return fixture::RunProcess(Cli, arguments, environment);
}

const std::string Gbk青龙 = "\xC7\xE0\xC1\xFA\xC9\xBD\xB9\xC8";  // 青龙山谷

// Four maps that differ in what a listing must handle: a Chinese name on a shown map (visibility
// 11), a hidden map (10), a visibility of 12 that is neither, and a name with bytes that do not
// decode. Tests derive their expected bytes from a fresh call, so a change here shifts those as
// well.
FixtureArchive Known() {
  FixtureRecord broken = Map(4, "Bad\x81\x7Fnam", 5, 11);  // 0x81 0x7F is no GBK character
  return FixtureArchive{{Map(1, Gbk青龙, 3, 11), Map(2, "Hidden", 0, 10), Map(3, "Twelve", 9, 12), broken}};
}

TEST(QuelvoCli, ListsTheMapsAsTextAndJson) {
  ArchiveOnDisk disk(Known());
  ProcessResult text = RunCli(disk, {"list"});
  EXPECT_EQ(text.status, 0) << text.err;
  // The sixth column is the record's size in bytes: 78 for the two names stored in 8 bytes, 76 for
  // Hidden and Twelve, stored in 6. The music number follows, then the visibility, which stays a
  // bare 12 where it is neither shown nor hidden. The bytes 0x81 and 0x7F each become a U+FFFD of
  // their own.
  EXPECT_EQ(text.out,
            "1\t青龙山谷\tSN1\t7\t0\t78\t3\tshown\n"
            "2\tHidden\tSN2\t7\t0\t76\t0\thidden\n"
            "3\tTwelve\tSN3\t7\t0\t76\t9\t12\n"
            "4\tBad\xEF\xBF\xBD\xEF\xBF\xBDnam\tSN4\t7\t0\t78\t5\tshown\n")
      << "DEL is shown as a character it cannot show";

  ProcessResult json = RunCli(disk, {"list", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto maps = nlohmann::json::parse(json.out)["maps"];
  // An ASSERT, since the lines below index the maps up to 3 and must not run on a shorter list.
  ASSERT_EQ(maps.size(), 4u);
  EXPECT_EQ(maps[0]["name"], "青龙山谷");
  EXPECT_EQ(maps[0]["recordId"], 1);
  // A name that decodes cleanly comes without its bytes; map 4 below, whose name does not, must
  // carry them.
  EXPECT_FALSE(maps[0].contains("nameBytes"));
  EXPECT_EQ(maps[1]["visibility"], 10);
  EXPECT_EQ(maps[2]["visibility"], 12);
  // The record's words in order: word 1 holds the visibility 12 and word 5 the music number 9 that
  // Known gave this map. Tests that set values[1] or values[5] of a fixture rely on these
  // positions.
  EXPECT_EQ(maps[2]["values"], (nlohmann::json{3, 12, 7, 0, 12, 9, 0, 1, 0, 0, 0}));
  // Each named value is its own word of the record.
  const std::pair<const char*, int> named[] = {{"visibility", 1}, {"storyMode", 2}, {"musicId", 5}, {"storyOrder", 8}};
  for (const auto& map : maps)
    for (const auto& [key, word] : named) EXPECT_EQ(map[key], map["values"][word]) << key;
  // 426164 is "Bad", 817f the pair that does not decode, 6e616d is "nam", and 00 ends the name.
  // The U+FFFD signs of the text listing could not be turned back into these bytes.
  EXPECT_EQ(maps[3]["nameBytes"], "426164817f6e616d00") << "the stored bytes, zero included";
  EXPECT_EQ(maps[3]["extra"], "");
  EXPECT_EQ(maps[3]["byteSize"], 78);
}

// A modded archive may hold a name with a terminal's escape sequence in it:
// the listing for a person shows no control character as itself, and check
// names the map and its bytes. JSON escapes them, and gives the bytes.
TEST(QuelvoCli, ControlCharactersInTheArchiveReachNoTerminal) {
  FixtureArchive archive = Maps(2);
  // The literal is split after \x07 because a hex escape takes every hex digit that follows it,
  // and A is one. The expected texts below are split for the same reason.
  archive.records[1].name = Stored("\x1B]0;PWN\x07" "AAAAAAAAAAAAAAAA");
  ArchiveOnDisk disk(archive);
  ProcessResult text = RunCli(disk, {"list"});
  EXPECT_EQ(text.status, 0) << text.err;
  // find_first_of looks for either character, so a single ESC or BEL anywhere in the listing fails
  // the test.
  EXPECT_EQ(text.out.find_first_of("\x1B\x07"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("2\t\xEF\xBF\xBD]0;PWN\xEF\xBF\xBD" "AAAA"), std::string::npos) << text.out;
  ProcessResult json = RunCli(disk, {"list", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto maps = nlohmann::json::parse(json.out)["maps"];
  // Parsing undoes the JSON escapes, so equality here shows that the listing kept the control
  // characters and did not replace them as the text form does.
  EXPECT_EQ(maps[1]["name"], "\x1B]0;PWN\x07" "AAAAAAAAAAAAAAAA");
  EXPECT_TRUE(maps[1].contains("nameBytes"));
  ProcessResult check = RunCli(disk, {"check"});
  EXPECT_EQ(check.status, 1) << check.out;
  EXPECT_NE(check.out.find("the name of map 2 is no clean text"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find_first_of("\x1B\x07"), std::string::npos) << check.out;
}

// The expected fixture is changed in step with the commands and compared with the whole file, so a
// byte altered outside the intended fields fails the test too. Maps 2 and 3 are edited after the
// add, which shows that changes in the middle of the table leave the new last record whole.
TEST(QuelvoCli, AddAndModifyWriteTheArchive) {
  ArchiveOnDisk disk(Known());
  ProcessResult added = RunCli(disk, {"add", "新地图", "--music", "7"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "added map 5: 新地图\n");

  ProcessResult music = RunCli(disk, {"modify", "2", "--music", "8"});
  EXPECT_EQ(music.status, 0) << music.err;
  EXPECT_EQ(music.out, "map modified\n");
  ProcessResult shown = RunCli(disk, {"modify", "3", "--shown", "--name", "Renamed"});
  EXPECT_EQ(shown.status, 0) << shown.err;

  FixtureArchive expected = Known();
  FixtureRecord record = Map(5, "\xD0\xC2\xB5\xD8\xCD\xBC", 7, 11);  // 新地图
  // An added map gets 31 in word 2, which the JSON listing calls storyMode; map 3 of Known has 7
  // there.
  record.values[2] = 31;
  expected.records.push_back(record);
  // Four known maps and the added one: the count word in the file has to follow the table.
  expected.countWord = 5;
  expected.records[1].values[5] = 8;  // hidden stays hidden, the name stays
  expected.records[2].values[1] = 11;
  expected.records[2].name = Stored("Renamed");
  EXPECT_TRUE(SameBytes(disk.Read(), expected.Encode()));

  // A modify without options is valid and asks for what the map already holds, so it ends with
  // status 1 and not with the 2 of a wrong command line.
  ProcessResult same = RunCli(disk, {"modify", "3"});
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.err, "nothing changed: the map has these values already\n");
  // Only word 5 of map 4 may change. Writing the name back from its decoded form would replace
  // 0x81 0x7F, so a modify that does not name --name has to leave those bytes alone.
  ProcessResult keptTwelve = RunCli(disk, {"modify", "4", "--music", "6"});
  EXPECT_EQ(keptTwelve.status, 0) << "a name that does not decode is kept as stored";
  expected.records[3].values[5] = 6;
  EXPECT_TRUE(SameBytes(disk.Read(), expected.Encode()));
}

// Every command here is well formed, but the name or the archive rules it out. That gives status
// 1, exactly one line on the error stream, nothing on standard output, and an archive that equals
// its fixture byte for byte.
TEST(QuelvoCli, RefusalsSayWhyAndWriteNothing) {
  FixtureArchive broken = Maps(3);
  FixtureRecord tail = Map(9, "Tail");
  // The marker length makes the fourth record unreadable, so reading stops after three maps. The
  // modify case below names map 2, before the break, and is refused all the same: whatever follows
  // the break could not be carried along when the record changes its size.
  tail.markerLength = 99;
  broken.records.push_back(tail);
  // A first map of 256 bytes, its slot's whole size, with one after it.
  FixtureArchive full = Maps(2);
  // Fills up the first record to exactly 256 bytes. Its name Map1abc has 7 bytes and the new name
  // Map1abcd has 8, so the record would need 257, one more than its slot holds.
  full.records[0].extra = Stored(std::string(256 - full.records[0].ByteSize(), 'e'));
  struct Case {
    FixtureArchive archive;
    std::vector<std::string> arguments;
    std::string text;
  };
  // The name limits count stored bytes, not characters: "abc" has 3, one below the least, and the
  // fifteen Chinese characters take two bytes each in GBK, 30 in all, one above the most. The code
  // page's name comes from the engine, so the expected text follows whatever the engine calls it.
  const Case cases[] = {
      {Maps(2), {"add", "abc"}, "name too short (at least 4 bytes)"},
      {Maps(2), {"add", "一二三四五六七八九十一二三四五"}, "name too long (at most 29 bytes)"},
      {Maps(2), {"add", "Map\u0E01"},
       "name refused: it holds \"\u0E01\" (U+0E01), which code page " + ArchiveCodePage().name() + " cannot store"},
      {Maps(200), {"add", "OneMore"}, "no map added: the table holds 200 maps, the most the tool reads"},
      {broken, {"add", "OneMore"}, "refused: the map table cannot be read to its end"},
      {broken, {"modify", "2", "--name", "Much longer name"}, "refused: the map table cannot be read to its end"},
      {Maps(2), {"modify", "1", "--name", "ab"}, "name too short (at least 4 bytes)"},
      {full, {"modify", "1", "--name", "Map1abcd"}, "refused: the record would grow past 256 bytes"},
  };
  for (const Case& c : cases) {
    // Reads the second argument, so every case needs at least two.
    SCOPED_TRACE(c.arguments[1]);
    ArchiveOnDisk disk(c.archive);
    ProcessResult result = RunCli(disk, c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.text + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(SameBytes(disk.Read(), c.archive.Encode()));
  }
}

TEST(QuelvoCli, ErrorsExitWithTwoAndAClearMessage) {
  // Status 2 with the cause somewhere in the error text; only a part is compared, since other
  // wording may stand around it. "loud" fails here because it is no number at all, while a number
  // out of range is a refusal with status 1, as MusicNumbersAreThoseTheWindowGives shows.
  ArchiveOnDisk disk(Maps(2));
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"modify", "1", "--shown", "--hidden"}, "--shown excludes --hidden"},
      {{"add", "Name", "--music", "loud"}, "--music"},
      {{"frobnicate"}, "frobnicate"},
      {{}, "a command is required"},
  };
  for (const auto& [arguments, message] : cases) {
    // The last case has no arguments, so arguments[0] may only be read after the test for empty.
    SCOPED_TRACE(arguments.empty() ? "no command" : arguments[0]);
    ProcessResult result = RunCli(disk, arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  }
  EXPECT_TRUE(SameBytes(disk.Read(), Maps(2).Encode()));

  // A line that names no map is refused, as the window refuses a change with
  // no map selected.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"modify", "3", "--music", "1"}, "line 3 names no map: the archive lists 2 maps\n"},
      {{"copy-without", "0"}, "line 0 names no map: the archive lists 2 maps\n"},
  };
  // Lines count from 1. With two maps, 3 is the first line past the end and 0 lies before the
  // start, so both ends of the range are tried.
  for (const auto& [arguments, message] : refused) {
    ProcessResult result = RunCli(disk, arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, message);
  }
  // The refused copy-without had no --out, so a copy made in spite of the refusal would have been
  // buf.res.
  EXPECT_FALSE(std::filesystem::exists(disk.dir / "buf.res"));

  fixture::MakeReadOnly(disk.path);
  ProcessResult readOnly = RunCli(disk, {"modify", "1", "--music", "9"});
  EXPECT_EQ(readOnly.status, 2);
  EXPECT_EQ(readOnly.err, PathText(disk.path) + ": cannot open for writing: the file is read-only\n");

  // The write permission comes back before the removal, because Windows can refuse to delete a
  // read-only file, and the cases below need the path to be free.
  std::filesystem::permissions(disk.path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  std::filesystem::remove(disk.path);
  // The archive named with --archive is named as it was given; the window's
  // text, which tells to put the tool beside Korvel.res, would mislead.
  for (auto arguments : {std::vector<std::string>{"list"}, {"add", "Name"}, {"modify", "1"}}) {
    ProcessResult missing = RunCli(disk, arguments);
    EXPECT_EQ(missing.status, 2);
    // The reason is the system's own wording, which differs between systems, so it is built from
    // the error and not written out.
    EXPECT_EQ(missing.err, PathText(disk.path) + ": cannot open: " + SystemErrorText(fixture::FileNotFoundError()) + "\n");
  }
  EXPECT_EQ(RunCli(disk, {"copy-without", "1"}).err,
            PathText(disk.path) + ": cannot open: " + SystemErrorText(fixture::FileNotFoundError()) + "\n");
  // An archive that is there but cannot be read is no missing one: only the
  // true reason.
  std::filesystem::create_directory(disk.path);
  // A folder now stands at the archive's path. Opening a folder fails in different ways on
  // different systems; the message must be the same on each, and must not be the one for a missing
  // file.
  for (auto arguments : {std::vector<std::string>{"list"}, {"add", "Name"}, {"modify", "1"}, {"copy-without", "1"}}) {
    SCOPED_TRACE(arguments[0]);
    ProcessResult unreadable = RunCli(disk, arguments);
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_EQ(unreadable.err, PathText(disk.path) + ": cannot open: not a regular file\n");
  }

  ProcessResult help = fixture::RunProcess(Cli, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"list", "add", "modify", "copy-without", "Examples"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
}

// The nine 0x77 bytes after the table are not carried over: the expected copy is built without
// them. The maps that remain keep their bytes, and the count word falls from 4 to 3.
TEST(QuelvoCli, CopyWithoutWritesTheArchiveLessOneMap) {
  FixtureArchive archive = Maps(4);
  archive.after = Bytes(9, std::byte{0x77});
  ArchiveOnDisk disk(archive);
  const auto out = disk.dir / "copy.res";
  ProcessResult result = RunCli(disk, {"copy-without", "2", "--out", PathText(out)});
  EXPECT_EQ(result.status, 0) << result.err;
  FixtureArchive expected = Maps(4);
  // Map 2 is at index 1, since the command counts from 1 and the vector from 0.
  expected.records.erase(expected.records.begin() + 1);
  expected.countWord = 3;
  EXPECT_TRUE(SameBytes(fixture::ReadFile(out), expected.Encode()));

  fixture::MakeReadOnly(out);
  // The same command as before, now onto the copy it made itself. Nothing but the read-only mark
  // differs, so the refusal can come from that alone.
  ProcessResult refused = RunCli(disk, {"copy-without", "2", "--out", PathText(out)});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, PathText(out) + ": cannot write the copy: the file is read-only\n");
}

// A copy of a table read only in part would lose the maps after that part.
TEST(QuelvoCli, CopyWithoutRefusesATableNotReadToItsEnd) {
  // One map more than the tool loads. The table itself is sound, but the reader stops at its
  // limit, which must count as not read to the end.
  ArchiveOnDisk disk(Maps(MaxLoadedMaps + 1));
  ProcessResult refused = RunCli(disk, {"copy-without", "5"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "refused: the map table cannot be read to its end\n");
  // The exact list of the folder's files also catches a temporary file left behind.
  EXPECT_EQ(disk.dir.Names(), std::vector<std::string>{"Korvel.res"}) << "no buf.res";
}

// Without --out the copy is buf.res beside the archive, and it is an archive
// a check finds sound: its count word counts the maps it holds.
TEST(QuelvoCli, CopyWithoutWritesBufResBesideTheArchive) {
  ArchiveOnDisk disk(Maps(4));
  // The current folder is the one above the archive's, so a buf.res written to the current folder
  // instead of beside the archive would be missed below. RunCli takes no current folder, hence the
  // direct call.
  ProcessResult result = fixture::RunProcess(Cli, {"--archive", PathText(disk.path), "copy-without", "4"}, {},
                                             PathText(disk.dir.path() / ".."));
  EXPECT_EQ(result.status, 0) << result.err;
  const auto copy = disk.dir / "buf.res";
  EXPECT_EQ(result.out, "wrote " + PathText(copy) + " without map 4\n");
  ProcessResult check = fixture::RunProcess(Cli, {"--archive", PathText(copy), "check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("\nnothing to report\n"), std::string::npos) << check.out;
}

// quelvo-cli looking for Korvel.res beside itself, as the window does, says
// where the tool belongs when it is not there, as the window does.
TEST(QuelvoCli, WithoutAnArchiveBesideItSaysWhereTheToolBelongs) {
  fixture::TempDir dir;
  const auto copied = dir / PathFromUtf8(Cli).filename();
  // The program is copied to an empty folder, so what it finds beside itself is up to the test.
  // The file name is taken from the program's own path, which keeps a suffix such as .exe.
  std::filesystem::copy_file(PathFromUtf8(Cli), copied);
  ProcessResult missing = fixture::RunProcess(PathText(copied), {"list"});
  EXPECT_EQ(missing.status, 2);
  // Only the first line is compared as a whole; the system's reason, with the full path, is looked
  // for separately.
  EXPECT_EQ(missing.err.substr(0, missing.err.find('\n')),
            "Korvel.res is not beside the tool: put the tool in the game's folder, or name the archive with --archive");
  EXPECT_NE(missing.err.find("Korvel.res: cannot open: " + SystemErrorText(fixture::FileNotFoundError())),
            std::string::npos)
      << missing.err;

  // The files beside it are named as a person writes a path: one separator
  // between folder and file.
  const auto doubled = [](const std::string& text) {
    // Looks for both separators doubled, so one check serves POSIX and Windows paths.
    return text.find("//") != std::string::npos || text.find("\\\\") != std::string::npos;
  };
  EXPECT_FALSE(doubled(missing.err)) << missing.err;
  // The same program now has an archive beside it and still gets no --archive, so this run shows
  // that the default path is usable and not merely named in an error.
  fixture::WriteFile(dir / "Korvel.res", Maps(2).Encode());
  ProcessResult copy = fixture::RunProcess(PathText(copied), {"copy-without", "1"});
  EXPECT_EQ(copy.status, 0) << copy.err;
  // Only the end is compared: the front is the folder as the program itself spells it, which may
  // differ from the test's spelling.
  EXPECT_TRUE(copy.out.ends_with("buf.res without map 1\n")) << copy.out;
  EXPECT_FALSE(doubled(copy.out)) << copy.out;
}

TEST(QuelvoCli, MusicNumbersAreThoseTheWindowGives) {
  ArchiveOnDisk disk(Maps(2));
  // 999 and 0 are the two ends of the range and must both be taken; 1000 and -1 below are their
  // nearest neighbours outside it.
  EXPECT_EQ(RunCli(disk, {"add", "Highest", "--music", "999"}).status, 0);
  EXPECT_EQ(RunCli(disk, {"modify", "1", "--music", "0"}).status, 0);
  const Bytes before = disk.Read();
  // 2147483648 is one more than a signed 32-bit integer holds. It must be refused with the digits
  // as typed, not wrapped to a negative number, and -1 must be read as the value of --music, not
  // as an option.
  for (const char* music : {"1000", "-1", "99999", "2147483648"}) {
    ProcessResult refused = RunCli(disk, {"modify", "2", "--music", music});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, std::string("music number ") + music + " refused: the window allows 0 to 999 (three digits)\n");
  }
  EXPECT_TRUE(SameBytes(disk.Read(), before));

  // A number already outside the range is reported, and kept by a change of
  // something else.
  FixtureArchive odd = Maps(2);
  // Set in the fixture directly, as quelvo-cli itself would refuse to write 5000.
  odd.records[1].values[5] = 5000;
  ArchiveOnDisk oddDisk(odd);
  ProcessResult check = RunCli(oddDisk, {"check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("\nmap 2 has the music number 5000: the window allows 0 to 999\n"), std::string::npos)
      << check.out;
  EXPECT_EQ(RunCli(oddDisk, {"modify", "2", "--hidden"}).status, 0);
  // Hiding turns word 1 into 10, and the 5000 in word 5 stays: the range applies to a number being
  // set, not to one already stored.
  odd.records[1].values[1] = 10;
  EXPECT_TRUE(SameBytes(oddDisk.Read(), odd.Encode()));
}

// The archive is given under its own path, through a hard link and through a symbolic link.
// Comparing path texts would catch only the first; the other two are the same file under another
// name, and writing to them would replace the four maps with three.
TEST(QuelvoCli, CopyWithoutRefusesToWriteOverTheArchiveItself) {
  ArchiveOnDisk disk(Maps(4));
  const Bytes before = disk.Read();
  std::vector<std::filesystem::path> outs{disk.path, disk.dir / "second-name.res"};
  // outs.back() is the hard link's path here, so this must run before the alias is appended.
  std::filesystem::create_hard_link(disk.path, outs.back());
  // A user may lack the right to make links on Windows.
  if (fixture::MakeSymlink("Korvel.res", disk.dir / "alias.res")) outs.push_back(disk.dir / "alias.res");
  for (const auto& out : outs) {
    SCOPED_TRACE(out.filename().string());
    ProcessResult refused = RunCli(disk, {"copy-without", "2", "--out", PathText(out)});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, PathText(out) + ": cannot write the copy: it is the archive itself\n");
    EXPECT_TRUE(SameBytes(disk.Read(), before));
  }
}

// The backups are the only way back to what the archive was: a copy, which
// holds less than the archive, is never written over one of them, nor over
// another name of one; the three files stay as they were.
TEST(QuelvoCli, CopyWithoutRefusesToWriteOverABackup) {
  // Archive, .bak and .orig hold 4, 3 and 2 maps, so no two are alike and a file written over
  // another cannot go unnoticed.
  ArchiveOnDisk disk(Maps(4));
  fixture::WriteFile(disk.dir / "Korvel.res.bak", Maps(3).Encode());
  fixture::WriteFile(disk.dir / "Korvel.res.orig", Maps(2).Encode());
  std::filesystem::create_hard_link(disk.dir / "Korvel.res.orig", disk.dir / "original-too.res");
  // Taken after all files and links are made, so that each refusal is measured against the
  // finished state.
  const fixture::Generations before = fixture::Generations::Of(disk.path);
  for (const char* name : {"Korvel.res.bak", "Korvel.res.orig", "original-too.res"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path out = disk.dir / name;
    ProcessResult refused = RunCli(disk, {"copy-without", "2", "--out", PathText(out)});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              PathText(out) + ": cannot write the copy: it is a backup of the archive (its .bak or .orig)\n");
    EXPECT_TRUE(fixture::AsBefore(before, fixture::Generations::Of(disk.path)));
  }
}

// The --help example: a bare file name is written in the current folder.
TEST(QuelvoCli, CopyWithoutTakesABareFileName) {
  ArchiveOnDisk disk(Maps(4));
  // A bare name has an empty folder part, which has to mean the current folder. That folder is set
  // to the archive's own, so the copy can be found and is removed with it.
  ProcessResult result = fixture::RunProcess(
      Cli, {"--archive", PathText(disk.path), "copy-without", "3", "--out", "without3.res"}, {},
      PathText(disk.dir.path()));
  EXPECT_EQ(result.status, 0) << result.err;
  FixtureArchive expected = Maps(4);
  expected.records.erase(expected.records.begin() + 2);
  expected.countWord = 3;
  EXPECT_TRUE(SameBytes(fixture::ReadFile(disk.dir / "without3.res"), expected.Encode()));
}

TEST(QuelvoCli, NamesMustBeTextThatAListingCanShow) {
  ArchiveOnDisk disk(Maps(2));
  const Bytes before = disk.Read();
  // A tab or a line break in a name would split a row of the tab-separated listing in two. The
  // message gives the code point, since the character itself could not be shown.
  const std::pair<std::string, std::string> names[] = {
      {"tab\tname", "U+0009"}, {"line\nbreak", "U+000A"}, {"bell\x07name", "U+0007"}};
  for (const auto& [name, character] : names) {
    ProcessResult refused = RunCli(disk, {"add", name});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "name refused: it holds the control character " + character + "\n");
  }
  EXPECT_TRUE(SameBytes(disk.Read(), before));
}

// Every command that reads the archive says so, naming the file it was given.
TEST(QuelvoCli, AFileTooShortToBeAnArchiveIsNotEdited) {
  // Six bytes, far below the 59934 that come before the map table.
  const Bytes text{std::byte{'h'}, std::byte{'e'}, std::byte{'l'}, std::byte{'l'}, std::byte{'o'}, std::byte{'\n'}};
  ArchiveOnDisk disk(text);
  const std::string listing = PathText(disk.dir / "maps.json");
  // The listing file exists and is valid JSON, so the refusal of apply must be about the archive
  // and not about its listing.
  fixture::WriteFile(disk.dir / "maps.json", Bytes{std::byte{'['}, std::byte{']'}});
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"list"}, {"add", "Grown"}, {"modify", "1", "--music", "2"}, {"copy-without", "1"}, {"apply", listing}}) {
    SCOPED_TRACE(arguments[0]);
    ProcessResult refused = RunCli(disk, arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, PathText(disk.path) +
                               " is too short to be an archive: an archive has 59934 bytes before its map table\n");
  }
  EXPECT_TRUE(SameBytes(disk.Read(), text));
  EXPECT_FALSE(std::filesystem::exists(disk.dir / "buf.res"));
}

TEST(QuelvoCli, AnEditOfAHardLinkedArchiveSaysSo) {
  ArchiveOnDisk disk(Maps(2));
  std::filesystem::create_hard_link(disk.path, disk.dir / "backup-by-hand.res");
  ProcessResult added = RunCli(disk, {"add", "Linked"});
  // The edit is done, so the status is 0, and the note goes to the error stream, where it does not
  // mix with the report of the added map.
  EXPECT_EQ(added.status, 0);
  EXPECT_EQ(added.err, "note: " + PathText(disk.path) +
                           ": the archive has other names (hard links), which still show the old bytes\n");
}

TEST(QuelvoCli, UndoPutsBackTheArchiveBeforeTheLastEditOrTheOriginal) {
  ArchiveOnDisk disk(Maps(2));
  const Bytes first = disk.Read();
  const std::string archive = PathText(disk.path);
  const std::string previous = archive + ".bak", original = archive + ".orig";
  // No edit has been made yet, so neither backup exists; that is a refusal with status 1, not an
  // error with status 2.
  ProcessResult nothing = RunCli(disk, {"undo"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, "nothing to restore: " + previous + " does not exist\n");
  EXPECT_EQ(RunCli(disk, {"undo", "--original"}).err, "nothing to restore: " + original + " does not exist\n");

  ASSERT_EQ(RunCli(disk, {"add", "Second"}).status, 0);
  const Bytes second = disk.Read();
  ASSERT_EQ(RunCli(disk, {"modify", "1", "--music", "9"}).status, 0);
  const Bytes third = disk.Read();

  ProcessResult undone = RunCli(disk, {"undo"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(undone.out, "restored " + archive + " from " + previous + "; the archive it replaced is now " + previous + "\n");
  EXPECT_TRUE(SameBytes(disk.Read(), second));
  EXPECT_EQ(RunCli(disk, {"undo"}).status, 0);
  EXPECT_TRUE(SameBytes(disk.Read(), third)) << "a second undo redoes";
  ProcessResult back = RunCli(disk, {"undo", "--original"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, "restored " + archive + " from " + original + "; the archive it replaced is now " + previous + "\n");
  EXPECT_TRUE(SameBytes(disk.Read(), first));
  // Going back to the original is undoable too: the state it replaced went to .bak, over the
  // second state that stood there.
  EXPECT_TRUE(SameBytes(fixture::ReadFile(disk.path.string() + ".bak"), third));
}

// An undo is an edit: the archive gets a copy of the backup's bytes, a file
// of its own, so that whatever later writes the archive in place (the game,
// a copy over it) never changes a backup. What stands at Korvel.res.bak that
// cannot take the archive refuses the undo, naming it, nothing changed.
TEST(QuelvoCli, AnUndoLeavesTheArchiveAFileOfItsOwn) {
  // Compares file identities, not bytes. Renaming or linking a backup into place would give the
  // right content, but the archive would then share its file with the backup, and a later write in
  // place would change both.
  ArchiveOnDisk disk(Maps(2));
  const std::string archive = PathText(disk.path);
  ASSERT_EQ(RunCli(disk, {"add", "Second"}).status, 0);
  for (std::vector<std::string> undo : {std::vector<std::string>{"undo"}, {"undo", "--original"}}) {
    SCOPED_TRACE(undo.size() == 1 ? "undo" : "undo --original");
    ProcessResult done = RunCli(disk, undo);
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err, "");
    const fixture::FileId file = fixture::IdentityOf(disk.path);
    EXPECT_NE(file, fixture::IdentityOf(archive + ".bak"));
    EXPECT_NE(file, fixture::IdentityOf(archive + ".orig"));
  }
  const Bytes original = fixture::ReadFile(archive + ".orig");
  const Bytes now = disk.Read();
  std::filesystem::remove(archive + ".bak");
  // A folder at .bak has no room for the archive that an undo sets aside. The undo has to notice
  // this before it touches the archive, even though it reads only .orig here.
  std::filesystem::create_directory(archive + ".bak");
  ProcessResult refused = RunCli(disk, {"undo", "--original"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("Korvel.res.bak: not a regular file"), std::string::npos) << refused.err;
  EXPECT_TRUE(SameBytes(disk.Read(), now));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(archive + ".orig"), original));
  EXPECT_TRUE(std::filesystem::is_directory(archive + ".bak"));
}

// What a killed edit left beside the archive is reported by check, in words
// and as a field of its own in --json, with what the next edit does with
// it; the next edit does that, and check has nothing more to say.
TEST(QuelvoCli, CheckReportsWhatAKilledEditLeftAndTheNextEditClearsItUp) {
  // The saved archive holds a single map numbered 80, unlike the three on disk, so its bytes can
  // be recognised when they turn up as a backup. The second leftover is ten bytes, no complete
  // archive.
  ArchiveOnDisk disk(Maps(3));
  const Bytes shipped = FixtureArchive{{Map(80, "As shipped")}}.Encode();
  fixture::WriteFile(disk.dir / ".Korvel.res.quelvo-99999-1.previous", shipped);
  fixture::WriteFile(disk.dir / ".Korvel.res.quelvo-99999-2", Bytes(10));

  ProcessResult text = RunCli(disk, {"check"});
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find("\n.Korvel.res.quelvo-99999-1.previous is the archive as it was before an interrupted "
                          "edit, which the edit did not get to keep: the next edit makes it Korvel.res.bak (and a "
                          "copy of it Korvel.res.orig where there is none)\n"
                          ".Korvel.res.quelvo-99999-2 is a new file that an interrupted edit was writing: the next "
                          "edit removes it\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("nothing to report"), std::string::npos);
  ProcessResult json = RunCli(disk, {"check", "--json"});
  EXPECT_EQ(json.status, 1);
  const auto report = nlohmann::json::parse(json.out);
  // Leftovers lie beside the archive and are no fault in it, so findings stays empty, yet the
  // status is 1 because there is something to report.
  EXPECT_TRUE(report["findings"].empty()) << "the archive itself is sound";
  ASSERT_EQ(report["leftovers"].size(), 2u);
  EXPECT_EQ(report["leftovers"][0]["name"], ".Korvel.res.quelvo-99999-1.previous");
  EXPECT_EQ(report["leftovers"][0]["kind"], "previous-archive");
  EXPECT_EQ(report["leftovers"][0]["nextEdit"], "completes");
  EXPECT_EQ(report["leftovers"][1]["kind"], "unfinished-file");
  EXPECT_EQ(report["leftovers"][1]["nextEdit"], "removes");
  // The archive and the two leftovers, all still there after two checks.
  EXPECT_EQ(disk.dir.Names().size(), 3u) << "a check never writes";

  ProcessResult added = RunCli(disk, {"add", "Added"});
  EXPECT_EQ(added.status, 0) << added.err;
  // Archive and backups are all that remain: one leftover was turned into a backup, the other
  // removed.
  EXPECT_EQ(disk.dir.Names(), fixture::ArchiveAndBackups());
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(disk.path, Backup::Original)), shipped))
      << "the archive as it was before the killed edit became Korvel.res.orig";
  ProcessResult after = RunCli(disk, {"check", "--json"});
  EXPECT_EQ(after.status, 0);
  EXPECT_TRUE(nlohmann::json::parse(after.out)["leftovers"].empty());
}

TEST(QuelvoCli, CheckSaysWhetherTheArchiveIsSound) {
  ArchiveOnDisk sound(Maps(3));
  ProcessResult good = RunCli(sound, {"check"});
  EXPECT_EQ(good.status, 0);
  // The fixture has no bytes after its table, so the byte where the table ends equals the size of
  // the file.
  EXPECT_EQ(good.out, PathText(sound.path) + ": 3 maps; the table runs from byte 59934 to byte " +
                          std::to_string(sound.Read().size()) + " and ends at the end of the file\nnothing to report\n");

  FixtureArchive odd = Maps(3);
  // Two separate faults: a count of 5 for three records, and on map 2 a visibility that is neither
  // 11 nor 10. The expected text fixes their order too, the archive's count before the single map.
  odd.countWord = 5;
  odd.records[1].values[1] = 12;
  ArchiveOnDisk disk(odd);
  ProcessResult findings = RunCli(disk, {"check"});
  EXPECT_EQ(findings.status, 1);
  EXPECT_NE(findings.out.find("\nthe count word (at byte 52) says 5, the table holds 3 records\n"
                              "map 2 has the visibility word 12: neither shown (11) nor hidden (10)\n"),
            std::string::npos) << findings.out;
  ProcessResult json = RunCli(disk, {"check", "--json"});
  EXPECT_EQ(json.status, 1);
  const auto report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report["maps"], 3);
  EXPECT_EQ(report["countWord"], 5);
  EXPECT_EQ(report["tableEndedBy"], "end-of-file");
  ASSERT_EQ(report["findings"].size(), 2u);
  EXPECT_EQ(report["findings"][1]["kind"], "unusual-visibility");
  // nlohmann::json{2} is the array [2] and not the number 2: lines is a list even when a finding
  // concerns one map.
  EXPECT_EQ(report["findings"][1]["lines"], nlohmann::json{2});
  EXPECT_TRUE(SameBytes(disk.Read(), odd.Encode())) << "a check never writes";

  // A count word below zero is a value read, and it disagrees with the table.
  FixtureArchive negative = Maps(3);
  negative.countWord = -1;
  ArchiveOnDisk minusOne(negative);
  ProcessResult negativeJson = RunCli(minusOne, {"check", "--json"});
  EXPECT_EQ(negativeJson.status, 1);
  const auto negativeReport = nlohmann::json::parse(negativeJson.out);
  EXPECT_EQ(negativeReport["countWord"], -1);
  ASSERT_EQ(negativeReport["findings"].size(), 1u);
  EXPECT_EQ(negativeReport["findings"][0]["kind"], "count-word-differs");

  std::filesystem::remove(disk.path);
  // A check that cannot open the archive ends with 2, so a script can tell it from the 1 of a
  // check that found something.
  EXPECT_EQ(RunCli(disk, {"check"}).status, 2);
}

// list --json, edited, then apply: the round trip writes nothing; a changed
// listing is applied in one edit; a refused one writes nothing and says why.
TEST(QuelvoCli, ApplyTakesBackWhatListJsonGave) {
  ArchiveOnDisk disk(Maps(3));
  const auto listingFile = disk.dir / "maps.json";
  // Writes the text's bytes unchanged; each call replaces the previous listing, so the steps below
  // reuse one path.
  auto write = [&](const std::string& text) {
    fixture::WriteFile(listingFile, Bytes(reinterpret_cast<const std::byte*>(text.data()),
                                          reinterpret_cast<const std::byte*>(text.data()) + text.size()));
  };
  const std::string listing = RunCli(disk, {"list", "--json"}).out;
  write(listing);
  ProcessResult same = RunCli(disk, {"apply", PathText(listingFile)});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "nothing to change: the archive is as the listing says; nothing written\n");
  // An edit leaves a .bak, so its absence shows that no edit took place, which equal bytes alone
  // would not.
  EXPECT_FALSE(std::filesystem::exists(BackupPath(disk.path, Backup::Previous))) << "nothing written";

  // Only the array is kept from here on, without the object around it: apply takes a bare list of
  // maps as well as the full output of list --json.
  auto maps = nlohmann::json::parse(listing)["maps"];
  maps[0]["name"] = "青龙山谷";
  maps[2]["musicId"] = 9;
  // A fourth entry where the archive has three maps is a new map. It gives no visibility, and the
  // report shows that it is added as shown.
  maps.push_back({{"name", "New map"}, {"musicId", 4}});
  write(maps.dump());
  // The dry run and the real run read the same file, so the three changes announced here are the
  // three written below.
  ProcessResult dry = RunCli(disk, {"apply", "--dry-run", PathText(listingFile)});
  EXPECT_EQ(dry.out,
            "map 1 (Map1abc): name -> 青龙山谷\nmap 3 (Map3abc): music 3 -> 9\nadded map 4: New map, music 4, shown\n"
            "dry run: 3 changes, nothing written\n");
  ProcessResult applied = RunCli(disk, {"apply", PathText(listingFile)});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_NE(applied.out.find("wrote 3 changes in one edit\n"), std::string::npos);
  EXPECT_NE(RunCli(disk, {"list"}).out.find("1\t青龙山谷\t"), std::string::npos);

  const Bytes before = disk.Read();
  // Two faults at once, a name of 2 bytes and a record id of 7 where the archive has 103. Both
  // must be reported in one run, and neither line may reach the archive.
  maps[1]["name"] = "ab";
  maps[2]["recordId"] = 7;
  write(maps.dump());
  ProcessResult refused = RunCli(disk, {"apply", PathText(listingFile)});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "line 2: name too short (at least 4 bytes)\nline 3: the listing gives record id 7, but map 3 of the archive has record "
            "id 103: the listing was made from another archive\nnothing written\n");
  EXPECT_TRUE(SameBytes(disk.Read(), before));

  // Valid JSON but no list of maps: the input cannot be used at all, hence status 2, where a
  // readable listing with bad lines gives 1.
  write("{\"not\": \"a listing\"}");
  ProcessResult broken = RunCli(disk, {"apply", PathText(listingFile)});
  EXPECT_EQ(broken.status, 2);
  EXPECT_EQ(broken.err, PathText(listingFile) + ": not a list of maps (as `list --json` prints)\n");
}

TEST(QuelvoCli, AnotherCodePageCanBeNamed) {
  ArchiveOnDisk disk(Maps(1));
  ProcessResult added = RunCli(disk, {"add", "Café"}, {"QUELVO_CODEPAGE=" + fixture::CodePageName(1252)});
  EXPECT_EQ(added.status, 0) << added.err;
  const Bytes bytes = disk.Read();
  // The new record starts where the old file ended, and its name 12 bytes further on. Five bytes
  // are read: the four of Café in code page 1252 and the zero that ends the name.
  const std::string name(reinterpret_cast<const char*>(bytes.data()) + Maps(1).Encode().size() + 12, 5);
  EXPECT_EQ(name, std::string("Caf\xE9", 4) + '\0');
  // Even list, which writes nothing, stops on an unknown code page instead of decoding the names
  // with another one.
  EXPECT_EQ(RunCli(disk, {"list"}, {"QUELVO_CODEPAGE=no-such-page"}).status, 2);
}

// QUELVO_CODEPAGE is read alike on every system: Windows code page numbers
// and their usual names, trimmed and in any case, open Microsoft's tables
// (Big5 as Windows has it: 0xF9F9 is "═", and "ドラゴン" is no Big5 text);
// encodings that would put other bytes than text into a name are refused as
// an unknown name is, and so is an empty value, with exit status 2 and
// nothing written.
TEST(QuelvoCli, EverySystemReadsTheSameCodePageValues) {
  struct Case {
    std::string value;
    std::string name;     // UTF-8, added as the fourth map
    int status;
    std::string stored;   // the name's bytes when added
  };
  // Status 1 means that the page was opened but cannot store the name, as with the Japanese one
  // under cp950; status 2 means that the value itself was refused. Café is stored in 4 bytes under
  // 1252 and in 5 under 65001, which is UTF-8. Spaces around a value are ignored, but a value of
  // spaces alone counts as empty.
  const Case cases[] = {
      {"950", "═══", 0, "\xF9\xF9\xF9\xF9\xF9\xF9"},
      {"big5 ", "═══", 0, "\xF9\xF9\xF9\xF9\xF9\xF9"},
      {" cp950", "ドラゴン", 1, ""},
      {"932", "ドラゴン", 0, "\x83\x68\x83\x89\x83\x53\x83\x93"},
      {"Shift_JIS", "ドラゴン", 0, "\x83\x68\x83\x89\x83\x53\x83\x93"},
      {"936", "地图名字", 0, "\xB5\xD8\xCD\xBC\xC3\xFB\xD7\xD6"},
      {"GBK", "地图名字", 0, "\xB5\xD8\xCD\xBC\xC3\xFB\xD7\xD6"},
      {"1252", "Café", 0, "Caf\xE9"},
      {"windows-1252", "Café", 0, "Caf\xE9"},
      {"65001", "Café", 0, "Caf\xC3\xA9"},
      {"utf-8", "Café", 0, "Caf\xC3\xA9"},
      {"hz", "Café", 2, ""},
      {"iso-2022-jp", "Café", 2, ""},
      {"utf-7", "Café", 2, ""},
      {"ibm-037", "Café", 2, ""},
      {"1200", "Café", 2, ""},
      {"", "Café", 2, ""},
      {"  ", "Café", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("QUELVO_CODEPAGE=\"" + c.value + "\"");
    // Every case gets a new archive, because the name is looked for at an offset from the size
    // before the add.
    ArchiveOnDisk disk(Maps(3));
    const Bytes before = disk.Read();
    const ProcessResult added = RunCli(disk, {"add", c.name}, {"QUELVO_CODEPAGE=" + c.value});
    EXPECT_EQ(added.status, c.status) << added.out << added.err;
    if (c.status == 2)
      EXPECT_NE(added.err.find("QUELVO_CODEPAGE"), std::string::npos) << "names what was refused: " << added.err;
    if (c.status != 0) {
      // Covers both failing outcomes: neither a refused name nor a refused code page may change a
      // byte.
      EXPECT_TRUE(SameBytes(disk.Read(), before));
      continue;
    }
    const Bytes after = disk.Read();
    // One byte more than the stored name is read, so that the ending zero is checked and a longer
    // name cannot pass as a match of its beginning.
    const std::string name(reinterpret_cast<const char*>(after.data()) + before.size() + 12, c.stored.size() + 1);
    EXPECT_EQ(name, c.stored + '\0');
  }
}

}  // namespace quelvo_cli_test
}  // namespace quelvo::test
