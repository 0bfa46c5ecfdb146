#include "dialog/file_messages.h"

#include "dialog/window_texts.h"
#include "engine/code_page.h"
#include "words/file_error_words.h"

namespace quelvo {

std::u16string FileErrorMessage(const FileError& error) {
  std::u16string text = Utf16FromUtf8(ActionWords(error.action(), Language::Chinese)) + u"：\n" +
                        Utf16FromUtf8(ShownPathText(error.path()));
  if (!error.detail().empty()) text += u"\n(" + Utf16FromUtf8(ShownPathText(error.detail())) + u")";
  return text + u"\n原因：" + Utf16FromUtf8(CauseWords(error.problem(), Language::Chinese));
}

std::u16string ArchiveNotOpenedMessage(const std::filesystem::path& archive, const FileProblem& problem) {
  if (IsNoSuchFile(problem)) return std::u16string(texts::ArchiveMissing);
  std::u16string text = FileErrorMessage(FileError(archive, FileAction::Open, problem));
  // The game keeps the archive open while it runs: nothing this tool can do
  // gets past that, but the person can.
  if (problem.cause == FileCause::InUse) text += u"\n请先关闭正在使用它的程序（例如游戏），然后重新启动本工具。";
  return text;
}

std::u16string EditNotesMessage(const EditNotes& notes) {
  std::u16string text;
  const auto add = [&](std::u16string_view line) {
    if (!text.empty()) text += u"\n";
    text += line;
  };
  if (notes.groupNotKept) add(u"修改已保存，但新文件无法保留原来的用户组（您不在该组中）。");
  if (notes.otherNamesKeepOldBytes) add(u"修改已保存，但此文件还有其他名称（硬链接），它们仍是修改前的内容。");
  // Steps that failed once the archive was replaced: the edit is done.
  if (notes.mayNotSurvivePowerFailure) add(u"修改已保存，但无法将文件夹写入磁盘：断电后此修改可能丢失。");
  if (const auto& kept = notes.previousArchiveKept) {
    const std::u16string backup = Utf16FromUtf8(ShownPathText(kept->backup));
    add(u"修改已保存，但无法替换" + backup + u"：修改前的文件暂存为" + Utf16FromUtf8(ShownPathText(kept->keptAs)) +
        u"，下次修改时会移为" + backup + u"。");
    if (kept->original)
      add(u"原始文件备份" + Utf16FromUtf8(ShownPathText(*kept->original)) + u"尚未建立，下次修改时会用修改前的文件建立。");
  }
  return text;
}

}  // namespace quelvo
