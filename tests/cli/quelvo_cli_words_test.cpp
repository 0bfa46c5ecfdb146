// quelvo-cli in the user's language: one table of texts per language, the
// help of each command, and the mistakes a person makes, each with the
// first line it answers and the exit status, in English and in Chinese.
#include <set>

#include "cli/cli_help.h"
#include "cli/cli_texts.h"
#include "engine/code_page.h"
#include "engine/file_error.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/platform.h"
#include "tests/fixture/run_process.h"
#include "words/file_error_words.h"

namespace quelvo::test {
namespace quelvo_cli_words_test {

using fixture::ProcessResult;

// Filled in before main runs; each test below starts this same program through RunProcess.
const std::string Cli = fixture::CliUnderTest();

// Collects the three-character pieces made of a brace, one character and a closing brace: "{0} of
// {1}, {0}" gives the set {0}, {1}. Because the result is a set, a translation may reorder or
// repeat its placeholders, but may not drop one or add one.
std::set<std::string> Placeholders(std::string_view text) {
  std::set<std::string> found;
  // The search resumes one character after the brace just found, not after the whole match, so in
  // "{{0}" the brace at 0 fails the test and the one at 1 still yields {0}.
  for (std::size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1))
    if (at + 2 < text.size() && text[at + 2] == '}') found.insert(std::string(text.substr(at, 3)));
  return found;
}

// First counts the entries of each table by id, then compares placeholders between the tables.
// Entries are paired by id, so the two tables need not be in the same order.
TEST(CliTexts, EveryTextIsInBothLanguagesWithTheSamePlaceholders) {
  const std::span<const TextEntry> tables[] = {EnglishTexts(), ChineseTexts()};
  for (const auto& table : tables) {
    // One counter per id, with Text::Count as the number of ids. The at() below throws on an id
    // outside that range instead of writing past the vector.
    std::vector<int> seen(static_cast<std::size_t>(Text::Count), 0);
    for (const TextEntry& entry : table) {
      ++seen.at(static_cast<std::size_t>(entry.id));
      EXPECT_FALSE(entry.text.empty()) << static_cast<int>(entry.id);
    }
    // A count of 0 is a text the table lacks, and 2 is an id entered twice; both fail here with
    // the id's number.
    for (std::size_t id = 0; id < seen.size(); ++id) EXPECT_EQ(seen[id], 1) << "text " << id;
  }
  const Words english(Language::English), chinese(Language::Chinese);
  for (const TextEntry& entry : EnglishTexts()) {
    // Stays empty when the Chinese table has no entry with this id; the count above has already
    // reported that case.
    std::string_view other;
    for (const TextEntry& candidate : ChineseTexts())
      if (candidate.id == entry.id) other = candidate.text;
    EXPECT_EQ(Placeholders(entry.text), Placeholders(other)) << entry.text;
  }
}

// Ties the environment that makes the program speak a language to the choice of the text expected
// from it, so that the two cannot drift apart within a loop.
struct Spoken {
  fixture::SpokenLanguage language;
  std::string Name() const { return language.chinese ? "Chinese" : "English"; }
  // Returns a reference to one of its arguments. When those are temporaries made from literals,
  // the result must be used within the same expression and not kept.
  const std::string& Pick(const std::string& english, const std::string& chinese) const {
    return language.chinese ? chinese : english;
  }
};

// The fixture decides which languages are tried, and the tests loop over whatever it returns.
std::vector<Spoken> Languages() {
  std::vector<Spoken> spoken;
  for (const auto& language : fixture::LanguagesToSpeak()) spoken.push_back({language});
  return spoken;
}

// The first line a person reads: the complaint, or else the output.
std::string FirstLine(const ProcessResult& result) {
  // Anything on the error stream wins over the output, so a row that expects a listing also fails
  // when the program complains beside it.
  const std::string& text = result.err.empty() ? result.out : result.err;
  // Without a newline find gives npos, and substr then returns the whole text.
  return text.substr(0, text.find('\n'));
}

// Fills in the placeholders, one name after another, in the order of the list. A piece in braces
// that is not in the list stays as it is, which lets a row expect a lone "{" as the first line of
// JSON.
std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& names) {
  // The search goes on behind the inserted value, so a value that contains its own name cannot
  // loop forever. Names later in the list are still looked for inside values already inserted.
  for (const auto& [name, value] : names)
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
      text.replace(at, name.size(), value);
  return text;
}

// Passes the characters on as bytes with the view's own length, so no terminating zero is needed
// or written.
void Write(const std::filesystem::path& path, std::string_view text) {
  fixture::WriteFile(path, Bytes(reinterpret_cast<const std::byte*>(text.data()),
                                 reinterpret_cast<const std::byte*>(text.data()) + text.size()));
}

// Each mistake, and each rule the window keeps, answered in the user's
// language; the window's own texts as the window shows them. None writes.
TEST(QuelvoCliWords, MistakesAreAnsweredInTheUsersLanguage) {
  // One archive serves all rows in each language. That works only because no row may change it: a
  // row that wrote would alter what the later ones are answered.
  ArchiveOnDisk disk(Maps(2));
  const Bytes before = disk.Read();
  // The second path is deliberately never created; it stands for the archive that cannot be
  // opened.
  const std::filesystem::path shortFile = disk.dir / "short.res", missing = disk.dir / "gone.res";
  // Six bytes, far below the 59934 that an archive has before its map table.
  Write(shortFile, "hello\n");
  Write(disk.dir / "broken.json", "[\n  {\"line\": 1,, \"recordId\": 101}\n]\n");
  Write(disk.dir / "saved.xlsx", "line,recordId,name\r\n");
  Write(disk.dir / "cut.json", "[\n  {\"line\": 1");
  // 1E400 is well-formed JSON but exceeds even a double, whose largest value is about 1.8E308. The
  // answer must therefore be about size and not about syntax.
  Write(disk.dir / "huge.json", "[{\"line\": 1, \"recordId\": 101, \"musicId\": 1E400}]");
  // Map 2 of this archive has record id 102, so 999 shows that the listing belongs elsewhere, and
  // the rename must not be tried.
  Write(disk.dir / "other.json", "[{\"line\": 2, \"recordId\": 999, \"name\": \"Renamed\"}]");
  // The first value above the range of 0 to 999. The same rule as for --music answers, with the
  // listing's line in front.
  Write(disk.dir / "loud.json", "[{\"line\": 1, \"recordId\": 101, \"musicId\": 1000}]");
  Write(disk.dir / "odd.json", "[{\"line\": 2, \"recordId\": 102, \"visibility\": 5}]");
  // A valid listing without entries, so that the row which applies it to the short archive can
  // fail only because of the archive.
  Write(disk.dir / "empty.json", "[]");
  // Values known only at run time. The same list fills both the arguments and the expected lines,
  // so a path is compared in the spelling it was given; {E} is the system's message for English
  // rows and {Z} for Chinese ones.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"{A}", PathText(disk.path)}, {"{S}", PathText(shortFile)}, {"{M}", PathText(missing)},
      {"{D}", PathText(disk.dir.path())}, {"{E}", SystemErrorText(fixture::FileNotFoundError())},
      {"{Z}", SystemErrorChineseText(fixture::FileNotFoundError())}};
  struct Row {
    std::vector<std::string> arguments;  // after --archive {A}, unless they name it
    std::string english, chinese;
    // In these rows 2 answers a command line that cannot be followed or a file that cannot be
    // opened, understood or written to, and 1 answers a request refused for its values or for what
    // the archive holds. So "--music loud" ends in 2, but "--music -1" in 1.
    int status;
  };
  // Shared by the rows that open {S}: reading and editing commands must give the same answer to an
  // archive that is too short.
  const std::string tooShort = "{S} is too short to be an archive: an archive has 59934 bytes before its map table";
  const std::string 太短 = "{S} 太短，不是资源文件：资源文件在地图表之前就有 59934 字节";
  // Only first lines are compared. That is why the text expected for saved.xlsx stops in
  // mid-sentence: the message breaks its line there.
  const Row rows[] = {
      {{"--help"}, "quelvo-cli: list and edit the map table of the game archive Korvel.res.",
       "quelvo-cli：列出并编辑游戏资源文件 Korvel.res 中的地图表。", 0},
      {{"modify", "--help"},
       "Usage: quelvo-cli [--archive PATH] modify LINE [--name NAME] [--music N] [--shown | --hidden]",
       "用法：quelvo-cli [--archive PATH] modify LINE [--name NAME] [--music N] [--shown | --hidden]", 0},
      {{"list", "--archive", "{A}"}, "1\tMap1abc\tSN101\t7\t0\t79\t3\tshown", "1\tMap1abc\tSN101\t7\t0\t79\t3\tshown",
       0},
      {{}, "a command is required: list, add, modify, copy-without, apply, check, diff, patch, undo (see quelvo-cli --help)",
       "需要一个命令：list, add, modify, copy-without, apply, check, diff, patch, undo（见 quelvo-cli --help）", 2},
      {{"modfy", "1", "--music", "4"}, "unknown command \"modfy\"; did you mean \"modify\"? (see quelvo-cli --help)",
       "未知命令“modfy”；是不是“modify”？（见 quelvo-cli --help）", 2},
      {{"remove", "1"},
       "unknown command \"remove\": the commands are list, add, modify, copy-without, apply, check, diff, patch, undo (see "
       "quelvo-cli --help)",
       "未知命令“remove”：可用的命令为 list, add, modify, copy-without, apply, check, diff, patch, undo（见 quelvo-cli --help）", 2},
      {{"list", "--jsn"}, "quelvo-cli list: unknown option \"--jsn\"; did you mean \"--json\"? (see quelvo-cli list --help)",
       "quelvo-cli list：未知选项“--jsn”；是不是“--json”？（见 quelvo-cli list --help）", 2},
      {{"add", "Name", "Other"}, "quelvo-cli add: unexpected argument \"Other\" (see quelvo-cli add --help)",
       "quelvo-cli add：多余的参数“Other”（见 quelvo-cli add --help）", 2},
      {{"add"}, "quelvo-cli add needs NAME (see quelvo-cli add --help)",
       "quelvo-cli add 需要参数 NAME（见 quelvo-cli add --help）", 2},
      {{"add", "Name", "--music"}, "quelvo-cli add: --music needs a value (see quelvo-cli add --help)",
       "quelvo-cli add：--music 需要一个值（见 quelvo-cli add --help）", 2},
      {{"list", "--json=maybe"}, "quelvo-cli list: --json takes no value (see quelvo-cli list --help)",
       "quelvo-cli list：--json 不带值（见 quelvo-cli list --help）", 2},
      {{"modify", "first"}, "LINE is the map's number in the list, not \"first\"",
       "LINE 应为地图在列表中的编号，而不是“first”", 2},
      // A path that names no file would become the current folder, or a
      // name with no file in it.
      {{"--archive", "", "list"}, "--archive takes the path of a file, not \"\"", "--archive 应为文件的路径，而不是“”", 2},
      {{"--archive", "/", "add", "Rooted"}, "--archive takes the path of a file, not \"/\"",
       "--archive 应为文件的路径，而不是“/”", 2},
      {{"copy-without", "1", "--out", ""}, "--out takes the path of a file, not \"\"", "--out 应为文件的路径，而不是“”", 2},
      {{"list", "--xlsx", "{D}/"}, "--xlsx takes the path of a file, not \"{D}/\"", "--xlsx 应为文件的路径，而不是“{D}/”",
       2},
      {{"modify", "1", "--shown", "--hidden"}, "--shown excludes --hidden: a map is either shown or hidden",
       "--shown 与 --hidden 不能同时使用：地图要么显示，要么隐藏", 2},
      // An option's value never begins as an option does, a flag takes no
      // value, and what follows -- is an argument, whatever it looks like.
      {{"modify", "1", "--name", "--hidden"}, "quelvo-cli modify: --name needs a value (see quelvo-cli modify --help)",
       "quelvo-cli modify：--name 需要一个值（见 quelvo-cli modify --help）", 2},
      {{"add", "Name", "--music", "--hidden"}, "quelvo-cli add: --music needs a value (see quelvo-cli add --help)",
       "quelvo-cli add：--music 需要一个值（见 quelvo-cli add --help）", 2},
      {{"undo", "--original=no"}, "quelvo-cli undo: --original takes no value (see quelvo-cli undo --help)",
       "quelvo-cli undo：--original 不带值（见 quelvo-cli undo --help）", 2},
      {{"list", "--", "--json"}, "quelvo-cli list: unexpected argument \"--json\" (see quelvo-cli list --help)",
       "quelvo-cli list：多余的参数“--json”（见 quelvo-cli list --help）", 2},
      // A command's option may stand before the command, as --archive may.
      {{"--json", "list"}, "{", "{", 0},
      {{"add", "Name", "--music", "loud"}, "--music takes a whole number from 0 to 999, not \"loud\"",
       "--music 需要 0 到 999 的整数，而不是“loud”", 2},
      {{"add", "Name", "--music", "-1"}, "music number -1 refused: the window allows 0 to 999 (three digits)",
       "音乐编号 -1 被拒绝：窗口只允许 0 到 999（三位数字）", 1},
      {{"modify", "1", "--music", "99999"}, "music number 99999 refused: the window allows 0 to 999 (three digits)",
       "音乐编号 99999 被拒绝：窗口只允许 0 到 999（三位数字）", 1},
      {{"modify", "3", "--music", "4"}, "line 3 names no map: the archive lists 2 maps",
       "第 3 行没有地图：资源文件共有 2 个地图", 1},
      {{"copy-without", "0"}, "line 0 names no map: the archive lists 2 maps", "第 0 行没有地图：资源文件共有 2 个地图", 1},
      {{"modify", "1"}, "nothing changed: the map has these values already", "数据相同，更改失败!", 1},
      {{"add", "abc"}, "name too short (at least 4 bytes)", "名字过短(至少4字节)!", 1},
      {{"--archive", "{S}", "list"}, tooShort, 太短, 1},
      {{"--archive", "{S}", "add", "Grown"}, tooShort, 太短, 1},
      {{"--archive", "{S}", "modify", "1", "--music", "2"}, tooShort, 太短, 1},
      {{"--archive", "{S}", "copy-without", "1"}, tooShort, 太短, 1},
      {{"--archive", "{S}", "apply", "{D}/empty.json"}, tooShort, 太短, 1},
      {{"--archive", "{M}", "list"}, "{M}: cannot open: {E}", "{M}：无法打开文件：{Z}", 2},
      {{"apply", "{D}/broken.json"}, "{D}/broken.json is not JSON: something unexpected at line 2, column 14",
       "{D}/broken.json 不是 JSON：第 2 行第 14 列有无法识别的内容", 2},
      {{"apply", "{D}/cut.json"}, "{D}/cut.json is not JSON: it ends too early, at line 2, column 13",
       "{D}/cut.json 不是 JSON：在第 2 行第 13 列意外结束", 2},
      {{"apply", "{D}/huge.json"}, "{D}/huge.json: the number 1E400 is too large for any field of a listing",
       "{D}/huge.json：数字 1E400 太大，清单中没有能容纳它的字段", 2},
      {{"apply", "{D}/other.json"},
       "line 2: the listing gives record id 999, but map 2 of the archive has record id 102: the listing was made "
       "from another archive",
       "第 2 行：清单中的记录编号为 999，而资源文件中地图 2 的记录编号为 102：清单来自另一个资源文件", 1},
      {{"list", "--xlsx", "{D}/maps.xlsx", "--csv"},
       "--xlsx excludes --json and --csv: a listing is in one form or another",
       "--xlsx 不能与 --json 或 --csv 同时使用：清单只能是其中一种格式", 2},
      {{"list", "--xlsx", "{A}"}, "{A}: cannot write the listing: it is the archive itself",
       "{A}：无法写入清单：目标就是资源文件本身", 2},
      {{"apply", "{D}/saved.xlsx"},
       "{D}/saved.xlsx is no workbook: not a zip file, as an .xlsx is (a workbook saved as .xls, or with a",
       "{D}/saved.xlsx 不是工作簿：它不是 zip 文件，而 .xlsx 都是（另存为 .xls 或设了密码的工作簿", 2},
      {{"apply", "{D}/loud.json"}, "line 1: music number 1000 refused: the window allows 0 to 999 (three digits)",
       "第 1 行：音乐编号 1000 被拒绝：窗口只允许 0 到 999（三位数字）", 1},
      {{"apply", "{D}/odd.json"}, "line 2: visibility 5 refused: the window shows (11) or hides (10) a map",
       "第 2 行：可见性 5 被拒绝：窗口只能显示（11）或隐藏（10）地图", 1},
  };
  for (const Spoken& spoken : Languages()) {
    for (const Row& row : rows) {
      std::vector<std::string> arguments;
      for (const std::string& argument : row.arguments) arguments.push_back(Replaced(argument, names));
      // A row that names the archive itself decides where the option stands, even after the
      // command. For the others it goes in front, so the row without arguments runs with an
      // archive but no command.
      const bool namesArchive = std::find(arguments.begin(), arguments.end(), "--archive") != arguments.end();
      if (!namesArchive) arguments.insert(arguments.begin(), {"--archive", PathText(disk.path)});
      // The row without arguments has no element 0 to read, so it gets a label of its own.
      SCOPED_TRACE(spoken.Name() + ": " + (row.arguments.empty() ? "(none)" : row.arguments[0]));
      const ProcessResult result = fixture::RunProcess(Cli, arguments, spoken.language.environment);
      // The language is picked first and the placeholders are filled afterwards, so both texts may
      // use them.
      EXPECT_EQ(FirstLine(result), Replaced(spoken.Pick(row.english, row.chinese), names));
      EXPECT_EQ(result.status, row.status) << result.err;
    }
  }
  EXPECT_TRUE(SameBytes(disk.Read(), before));
  // The exact list of names also proves that no backup was made, that gone.res was not created and
  // that the refused --xlsx rows left no workbook.
  EXPECT_EQ(disk.dir.Names(), (std::vector<std::string>{"Korvel.res", "broken.json", "cut.json", "empty.json",
                                                        "huge.json", "loud.json", "odd.json", "other.json", "saved.xlsx",
                                                        "short.res"}));
}

// Every outcome of an edit in the user's language: what was written, and
// each rule that refuses one, with its values; a character the code page
// cannot store named with its code point. Only the written ones write.
TEST(QuelvoCliWords, EveryOutcomeIsSaidInTheUsersLanguage) {
  // The third record claims a marker length of 99, which keeps the table from being read to its
  // end. Editing map 1 must be refused all the same, although the damage lies behind it.
  FixtureArchive broken = Maps(2);
  broken.records.push_back(Map(9, "Tail"));
  broken.records.back().markerLength = 99;
  // Pads the first record to exactly 256 bytes. Renaming Map1abc to Map1abcd adds one byte, which
  // makes 257 and crosses the limit.
  FixtureArchive full = Maps(2);
  full.records[0].extra = Stored(std::string(256 - full.records[0].ByteSize(), 'e'));
  // The code page's name is taken from the engine at run time, since the refusals quote it.
  const std::string page = ArchiveCodePage().name();
  const std::vector<std::pair<std::string, std::string>> names = {{"{P}", page}};
  // Each row brings its own archive, because some rows write and others need a damaged or full
  // one.
  struct Row {
    FixtureArchive archive;
    std::vector<std::string> arguments;
    std::string listing;  // written to listing.json, for apply
    std::string english, chinese;
    int status;
  };
  // The values sit at the limits. Fifteen Chinese characters at two bytes each make 30 bytes
  // against 29 allowed, "Map" has 3 against at least 4, and 200 maps leave no room for one more.
  // The name with two characters that cannot be stored expects only the first to be named.
  const Row rows[] = {
      {Maps(2), {"add", "New map"}, "", "added map 3: New map", "New map3 号成功添加!", 0},
      {Maps(2), {"modify", "1", "--music", "5"}, "", "map modified", "修改成功!", 0},
      {Maps(2), {"add", "Zo\u00EB\u301Cx"}, "",
       "name refused: it holds \"\u00EB\" (U+00EB), which code page {P} cannot store",
       "名字含有代码页 {P} 无法保存的字符“\u00EB”（U+00EB）!", 1},
      {Maps(2), {"modify", "2", "--name", "\u5730\u56FE\u301C"}, "",
       "name refused: it holds \"\u301C\" (U+301C), which code page {P} cannot store",
       "名字含有代码页 {P} 无法保存的字符“\u301C”（U+301C）!", 1},
      {Maps(2), {"add", "ab\tcd"}, "", "name refused: it holds the control character U+0009",
       "名字含有无法保存的控制字符 U+0009!", 1},
      {Maps(2), {"add", "一二三四五六七八九十一二三四五"}, "", "name too long (at most 29 bytes)", "名字过长(最多29字节)!", 1},
      {Maps(2), {"modify", "1", "--name", "Map"}, "", "name too short (at least 4 bytes)", "名字过短(至少4字节)!", 1},
      {Maps(2), {"modify", "1"}, "", "nothing changed: the map has these values already", "数据相同，更改失败!", 1},
      {Maps(200), {"add", "OneMore"}, "", "no map added: the table holds 200 maps, the most the tool reads",
       "地图已达200个，无法添加!", 1},
      {broken, {"modify", "1", "--name", "Longer name"}, "", "refused: the map table cannot be read to its end",
       "地图表无法完整读取，拒绝修改!", 1},
      {broken, {"copy-without", "1"}, "", "refused: the map table cannot be read to its end",
       "地图表无法完整读取，拒绝修改!", 1},
      {full, {"modify", "1", "--name", "Map1abcd"}, "", "refused: the record would grow past 256 bytes",
       "记录将超过256字节，拒绝修改!", 1},
      {Maps(2), {"apply", "{L}"}, "[{\"line\": 1, \"recordId\": 101, \"name\": \"Zo\u00EB\"}]",
       "line 1: name refused: it holds \"\u00EB\" (U+00EB), which code page {P} cannot store",
       "第 1 行：名字含有代码页 {P} 无法保存的字符“\u00EB”（U+00EB）!", 1},
      {Maps(2), {"apply", "{L}"},
       "[{\"line\": 2, \"recordId\": 102, \"recordHash\": \"fnv1a64:0000000000000000\", \"musicId\": 7}]",
       "line 2: music conflicts: the archive has 3 now, the listing wants 7, and what the listing was taken from "
       "cannot be told",
       "第 2 行：音乐冲突：资源文件现为 3，清单要改为 7，无法得知取得清单时的值", 1},
  };
  for (const Spoken& spoken : Languages()) {
    for (const Row& row : rows) {
      SCOPED_TRACE(spoken.Name() + ": " + row.arguments[0] + " " + (row.arguments.size() > 1 ? row.arguments[1] : ""));
      // A fresh copy for each row and language, so that a successful edit is not found already
      // done in the next language.
      ArchiveOnDisk disk(row.archive);
      const std::string listing = PathText(disk.dir / "listing.json");
      // Rows without a listing leave the file out, so only the apply rows find one beside the
      // archive.
      if (!row.listing.empty()) Write(disk.dir / "listing.json", row.listing);
      std::vector<std::string> arguments{"--archive", PathText(disk.path)};
      for (const std::string& argument : row.arguments) arguments.push_back(Replaced(argument, {{"{L}", listing}}));
      const ProcessResult result = fixture::RunProcess(Cli, arguments, spoken.language.environment);
      EXPECT_EQ(FirstLine(result), Replaced(spoken.Pick(row.english, row.chinese), names));
      EXPECT_EQ(result.status, row.status) << result.err;
      // Checks both directions at once: with status 0 the bytes must differ from the row's
      // archive, and with any other status they must be equal.
      EXPECT_EQ(SameBytes(disk.Read(), row.archive.Encode()), row.status != 0) << "only what is written changes";
    }
  }
}

// The sanitizer's operator new ends the process when it cannot allocate
// instead of throwing, so there a lack of memory never reaches our handler.
#ifdef QUELVO_SANITIZER_BUILD
constexpr bool AllocationFailureThrows = false;
#else
constexpr bool AllocationFailureThrows = true;
#endif

// Whatever is thrown ends in a message and exit 2, never in an abort: here
// a listing file too large for memory (a sparse file of a tebibyte).
TEST(QuelvoCliWords, ALackOfMemoryEndsInAMessage) {
  // Tested at run time and not by the preprocessor, so the body is compiled in both builds and the
  // skip shows up in the results.
  if (!AllocationFailureThrows) GTEST_SKIP() << "the sanitizer's allocator aborts rather than throw";
  ArchiveOnDisk disk(Maps(2));
  const std::filesystem::path huge = disk.dir / "huge.json";
  Write(huge, "[");
  // 2 to the power of 40 is 1,099,511,627,776 bytes. The one must be a 64-bit value, as shifting a
  // 32-bit int by 40 is undefined.
  fixture::MakeSparse(huge, std::uint64_t{1} << 40);
  for (const Spoken& spoken : Languages()) {
    SCOPED_TRACE(spoken.Name());
    const ProcessResult result = fixture::RunProcess(
        Cli, {"--archive", PathText(disk.path), "apply", PathText(huge)}, spoken.language.environment);
    // Compares the whole error stream, not just its first line, so anything printed after the
    // message fails too.
    EXPECT_EQ(result.err, spoken.Pick("out of memory\n", "内存不足\n"));
    EXPECT_EQ(result.status, 2);
  }
  // The archive named beside the huge listing must come through unchanged.
  EXPECT_TRUE(SameBytes(disk.Read(), Maps(2).Encode()));
}

// A refusal about the archive speaks of the archive it was given, in either
// language, never of a Korvel.res that is not there.
TEST(QuelvoCliWords, ACopyOverTheArchiveNamesNoOtherFile) {
  // A plain directory instead of ArchiveOnDisk, whose archive is called Korvel.res: this test
  // needs another name to see which one the message uses.
  fixture::TempDir dir;
  const std::filesystem::path archive = dir / "mod.res";
  fixture::WriteFile(archive, Maps(2).Encode());
  for (const Spoken& spoken : Languages()) {
    SCOPED_TRACE(spoken.Name());
    // The same path is both source and target. Opening it for writing before noticing that would
    // destroy the archive being read.
    const ProcessResult refused = fixture::RunProcess(
        Cli, {"--archive", PathText(archive), "copy-without", "1", "--out", PathText(archive)},
        spoken.language.environment);
    EXPECT_EQ(refused.status, 2);
    // The message must start with the path as it was given, and nothing may follow it.
    EXPECT_EQ(refused.err, PathText(archive) +
                               spoken.Pick(": cannot write the copy: it is the archive itself\n",
                                           "：无法写入副本：目标就是资源文件本身\n"));
  }
  EXPECT_TRUE(SameBytes(fixture::ReadFile(archive), Maps(2).Encode()));
}

// The usage of each command, as the table of commands gives it.
const std::pair<std::string_view, std::string_view> Usages[] = {
    {"list", "list [--json | --csv | --xlsx FILE]"},
    {"add", "add NAME [--music N] [--hidden]"},
    {"modify", "modify LINE [--name NAME] [--music N] [--shown | --hidden]"},
    {"copy-without", "copy-without LINE [--out PATH]"},
    {"apply", "apply FILE [--dry-run] [--force]"},
    {"check", "check [--json]"},
    {"diff", "diff [OLD [NEW]] [--json | --patch]"},
    {"patch", "patch FILE [--dry-run] [--reverse] [--force]"},
    {"undo", "undo [--original]"},
};

// Looks a command up by name in the table above. A command added to the program without a usage
// there is reported by name.
std::string UsageOf(std::string_view name) {
  for (const auto& [command, usage] : Usages)
    if (command == name) return std::string(usage);
  // Records the failure without stopping. A fatal assertion cannot stand in a function that
  // returns a value, so the caller goes on with an empty usage.
  ADD_FAILURE() << "no usage for " << name;
  return {};
}

// Each command's help: its usage line with the program's name, its own
// options and its own examples, and none of the other commands' examples.
TEST(QuelvoCliWords, EachCommandsHelpShowsItsOwnExamples) {
  // Equal sizes, together with UsageOf failing on an unknown name, keep the two tables in step.
  // UsageOf alone would miss a usage whose command is gone.
  ASSERT_EQ(Commands().size(), std::size(Usages));
  for (const Spoken& spoken : Languages()) {
    // Builds the expected help in this process, in the language the started program is told to
    // speak.
    const Words words(spoken.language.chinese ? Language::Chinese : Language::English);
    for (const Command& command : Commands()) {
      SCOPED_TRACE(spoken.Name() + ": " + std::string(command.name));
      // Runs without --archive: help has to work where there is no archive at all.
      const ProcessResult help =
          fixture::RunProcess(Cli, {std::string(command.name), "--help"}, spoken.language.environment);
      EXPECT_EQ(help.status, 0);
      EXPECT_EQ(help.out, CommandHelpText(words, "quelvo-cli", command));
      // The comparison above uses the program's own help function and would follow a mistake in
      // it. This one checks the usage against the text written out in this test.
      EXPECT_EQ(FirstLine(help), words(Text::HelpUsageLine, {"quelvo-cli [--archive PATH] " + UsageOf(command.name)}));
      for (const Command& other : Commands())
        for (const ExampleHelp& example : other.examples) {
          // Compares addresses, so Commands() must hand out the same objects on each call; copies
          // would make no command its own.
          const bool own = &other == &command;
          // The two spaces in front and the newline behind make it match a whole line, so an
          // example that is merely the beginning of a longer one is not taken for it.
          EXPECT_EQ(help.out.find("  quelvo-cli " + std::string(example.arguments) + "\n") != std::string::npos, own)
              << example.arguments;
        }
    }
    const ProcessResult main = fixture::RunProcess(Cli, {"--help"}, spoken.language.environment);
    EXPECT_EQ(main.out, MainHelp(words, "quelvo-cli"));
    // The main help must show the usage of each command as a complete line, again checked against
    // the text written out above.
    for (const Command& command : Commands())
      EXPECT_NE(main.out.find("  quelvo-cli [--archive PATH] " + UsageOf(command.name) + "\n"), std::string::npos);
  }
}

}  // namespace quelvo_cli_words_test
}  // namespace quelvo::test
