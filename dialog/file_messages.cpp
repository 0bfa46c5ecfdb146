#include "dialog/file_messages.h"

#include "engine/code_page.h"
#include "engine/file_error_words.h"

namespace quelvo {

std::u16string FileErrorMessage(const FileError& error) {
  std::u16string text =
      Utf16FromUtf8(ActionWords(error.action(), Language::Chinese)) + u"：\n" + Utf16FromUtf8(PathText(error.path()));
  if (!error.detail().empty()) text += u"\n(" + Utf16FromUtf8(PathText(error.detail())) + u")";
  return text + u"\n原因：" + Utf16FromUtf8(CauseWords(error.problem(), Language::Chinese));
}

std::u16string EditNotesMessage(const EditNotes& notes) {
  std::u16string text;
  if (notes.groupNotKept) text += u"修改已保存，但新文件无法保留原来的用户组（您不在该组中）。";
  if (notes.otherNamesKeepOldBytes) {
    if (!text.empty()) text += u"\n";
    text += u"修改已保存，但此文件还有其他名称（硬链接），它们仍是修改前的内容。";
  }
  for (const std::string& line : LateStepNotes(notes, Language::Chinese)) {
    if (!text.empty()) text += u"\n";
    text += Utf16FromUtf8(line);
  }
  return text;
}

}  // namespace quelvo
