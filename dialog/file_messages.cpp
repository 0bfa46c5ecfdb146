#include "dialog/file_messages.h"

#include "engine/code_page.h"

namespace quelvo {
namespace {

std::u16string ActionInChinese(FileAction action) {
  switch (action) {
    case FileAction::Open: return u"无法打开文件";
    case FileAction::OpenForEditing: return u"无法打开文件进行修改";
    case FileAction::Examine: return u"无法读取文件信息";
    case FileAction::Read: return u"无法读取文件";
    case FileAction::ResolvePath: return u"无法确定文件位置";
    case FileAction::CreateNewFile: return u"无法在文件夹中创建新文件";
    case FileAction::SetOwner: return u"无法保留文件的所有者";
    case FileAction::SetPermissions: return u"无法设置新文件的权限";
    case FileAction::CopyAttributes: return u"无法复制文件的扩展属性";
    case FileAction::WriteNewFile: return u"无法写入新文件";
    case FileAction::SyncNewFile: return u"无法将新文件写入磁盘";
    case FileAction::MakeBackup: return u"无法保留旧文件作为备份";
    case FileAction::RestoreBackup: return u"无法恢复备份";
    case FileAction::Replace: return u"无法替换文件";
    case FileAction::SyncFolder: return u"无法将文件夹写入磁盘";
    case FileAction::WriteCopy: return u"无法写入副本";
  }
  return u"无法使用文件";
}

std::u16string CauseInChinese(const FileProblem& problem) {
  switch (problem.cause) {
    case FileCause::System: return Utf16FromUtf8(SystemErrorText(problem.systemError));
    case FileCause::ReadOnly: return u"文件为只读";
    case FileCause::BeingEdited: return u"文件正被其他程序修改";
    case FileCause::KeepsChanging: return u"文件不断被其他程序替换";
    case FileCause::NotRegularFile: return u"不是普通文件";
    case FileCause::InUse: return u"文件正被其他程序使用";
    case FileCause::OwnerNotKept: return u"文件属于其他用户，新文件无法交给该用户";
    case FileCause::IsTheArchive: return u"目标就是Korvel.res本身";
    case FileCause::NothingToRestore: return u"没有可恢复的备份";
  }
  return std::u16string();
}

}  // namespace

std::u16string FileErrorMessage(const FileError& error) {
  std::u16string text = ActionInChinese(error.action()) + u"：\n" + Utf16FromUtf8(PathText(error.path()));
  if (!error.detail().empty()) text += u"\n(" + Utf16FromUtf8(PathText(error.detail())) + u")";
  return text + u"\n原因：" + CauseInChinese(error.problem());
}

std::u16string EditNotesMessage(const EditNotes& notes) {
  std::u16string text;
  if (notes.groupNotKept) text += u"修改已保存，但新文件无法保留原来的用户组（您不在该组中）。";
  if (notes.otherNamesKeepOldBytes) {
    if (!text.empty()) text += u"\n";
    text += u"修改已保存，但此文件还有其他名称（硬链接），它们仍是修改前的内容。";
  }
  return text;
}

}  // namespace quelvo
