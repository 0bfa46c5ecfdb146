// Writes a demo Korvel.res: a zero-filled leading block and a dozen maps with
// Chinese names, two of them hidden, appended through the engine exactly as
// the window appends them. It never overwrites an existing file. The backups
// its appends keep are of the half-made demo: they go, so that the first
// edit a person makes keeps the finished demo as Korvel.res.orig. Backups
// already beside it are a person's own: it then writes nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/file_error.h"
#include "engine/map_edits.h"
#include "words/file_error_words.h"

namespace {

void PrintUsage(std::FILE* to, const char* program) {
  std::fprintf(to,
               "usage: %s PATH/Korvel.res\n"
               "Writes a demo archive of 12 maps (two of them hidden) at PATH/Korvel.res;\n"
               "an existing file is never overwritten.\n",
               program);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout, argv[0]);
    return 0;
  }
  // Anything else that looks like an option is a mistake, never a file name.
  if (argc != 2 || argv[1][0] == '-') {
    PrintUsage(stderr, argv[0]);
    return 2;
  }
  const std::filesystem::path path = argv[1];
  // The appends below keep their backups beside the archive and the finished
  // demo removes them: backups a person already keeps there would be lost.
  for (quelvo::Backup which : {quelvo::Backup::Previous, quelvo::Backup::Original}) {
    const std::filesystem::path backup = quelvo::BackupPath(path, which);
    std::error_code error;
    if (std::filesystem::symlink_status(backup, error).type() != std::filesystem::file_type::not_found) {
      std::fprintf(stderr, "%s: already exists; a demo archive beside it would replace it\n", backup.c_str());
      return 2;
    }
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    return 2;
  }
  const std::vector<char> block(quelvo::LeadingBlock, 0);
  const bool written = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
  if (::close(fd) != 0 || !written) {
    std::perror(path.c_str());
    return 2;
  }

  struct DemoMap {
    const char16_t* name;
    const char16_t* music;
    bool shown;
  };
  const DemoMap maps[] = {
      {u"青龙山谷", u"1", true},  {u"白虎关口", u"2", true},  {u"朱雀城门", u"3", true},
      {u"玄武湖畔", u"4", true},  {u"落日荒原", u"5", false}, {u"寒冰洞穴", u"6", true},
      {u"烈焰熔岩", u"7", true},  {u"幽暗森林", u"8", true},  {u"沉睡古墓", u"9", false},
      {u"天空之城", u"10", true}, {u"迷雾沼泽", u"11", true}, {u"龙之巢穴", u"12", true},
  };
  auto table = std::make_unique<quelvo::MapTable>();
  try {
    for (const DemoMap& map : maps) {
      // A fresh demo archive refuses no map; one that does is no demo.
      const auto outcome = quelvo::AppendMap(*table, path, map.name, map.music, map.shown);
      if (!std::holds_alternative<quelvo::EditWritten>(outcome)) {
        std::fprintf(stderr, "%s: map %d refused\n", path.c_str(), table->count + 1);
        return 1;
      }
    }
  } catch (const quelvo::FileError& error) {
    std::fprintf(stderr, "%s: %s: %s\n", quelvo::PathText(error.path()).c_str(),
                 quelvo::ActionWords(error.action(), quelvo::Language::English).c_str(),
                 quelvo::CauseWords(error.problem(), quelvo::Language::English).c_str());
    return 2;
  }
  for (quelvo::Backup which : {quelvo::Backup::Previous, quelvo::Backup::Original})
    std::filesystem::remove(quelvo::BackupPath(path, which));
  std::printf("wrote %s with %d maps\n", path.c_str(), table->count);
  return 0;
}
