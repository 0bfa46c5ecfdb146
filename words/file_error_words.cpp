// Every file action and cause in every language the tool speaks, in one
// place, so that the window and quelvo-cli never word one thing twice.
#include "words/file_error_words.h"

namespace quelvo {
namespace {

// The phrase starts in lower case and has no full stop, so a caller can set it between a path and
// a cause, as in "path: action: cause". Six of the actions end or continue with the detail; the
// others ignore it. With an empty detail those six leave a gap, as in "cannot restore ", so their
// callers must pass the name.
std::string English(FileAction action, std::string_view detail) {
  // A copy, because the literals below are joined with + and that needs a std::string.
  const std::string named(detail);
  // No default label, so a compiler that checks enum switches can point out an action added
  // without words.
  switch (action) {
    case FileAction::Open: return "cannot open";
    case FileAction::OpenForEditing: return "cannot open for writing";
    case FileAction::OpenFolder: return "cannot open its folder " + named;
    case FileAction::Examine: return "cannot examine";
    case FileAction::Read: return "cannot read";
    case FileAction::ResolvePath: return "cannot resolve the path";
    case FileAction::CreateNewFile: return "cannot create a new file in " + named;
    case FileAction::SetOwner: return "cannot give the new file the archive's owner";
    case FileAction::SetPermissions: return "cannot set the permissions of the new file";
    case FileAction::CopyAttributes: return "cannot copy the extended attributes to the new file";
    case FileAction::WriteNewFile: return "cannot write the new file";
    case FileAction::SyncNewFile: return "cannot sync the new file";
    case FileAction::MakeBackup: return "cannot keep the old file as " + named;
    case FileAction::RestoreBackup: return "cannot restore " + named;
    case FileAction::Replace: return "cannot replace the file";
    case FileAction::SyncFolder: return "cannot sync its folder";
    case FileAction::WriteCopy: return "cannot write the copy";
    case FileAction::WriteListing: return "cannot write the listing";
    case FileAction::RecoverLeftover: return "cannot clear up " + named + ", left by an interrupted edit";
    case FileAction::CompareWithLeftover:
      return "cannot read " + named + " to compare it with what an interrupted edit left";
  }
  // Reached only by a value that no case lists; without it the function would run off its end,
  // which is undefined.
  return "cannot use the file";
}

// The window shows the file named in the detail on a line of its own, so the
// Chinese words do not repeat it.
std::string Chinese(FileAction action) {
  // Lists the same actions as the English switch: a new action needs its words in both, or one
  // language falls back to the general phrase at the end.
  switch (action) {
    case FileAction::Open: return "无法打开文件";
    case FileAction::OpenForEditing: return "无法打开文件进行修改";
    case FileAction::OpenFolder: return "无法打开文件所在的文件夹";
    case FileAction::Examine: return "无法读取文件信息";
    case FileAction::Read: return "无法读取文件";
    case FileAction::ResolvePath: return "无法确定文件位置";
    case FileAction::CreateNewFile: return "无法在文件夹中创建新文件";
    case FileAction::SetOwner: return "无法保留文件的所有者";
    case FileAction::SetPermissions: return "无法设置新文件的权限";
    case FileAction::CopyAttributes: return "无法复制文件的扩展属性";
    case FileAction::WriteNewFile: return "无法写入新文件";
    case FileAction::SyncNewFile: return "无法将新文件写入磁盘";
    case FileAction::MakeBackup: return "无法保留旧文件作为备份";
    case FileAction::RestoreBackup: return "无法恢复备份";
    case FileAction::Replace: return "无法替换文件";
    case FileAction::SyncFolder: return "无法将文件夹写入磁盘";
    case FileAction::WriteCopy: return "无法写入副本";
    case FileAction::WriteListing: return "无法写入清单";
    case FileAction::RecoverLeftover: return "无法清理上次中断的修改留下的文件";
    case FileAction::CompareWithLeftover: return "无法读取文件，以与上次中断的修改留下的文件比较";
  }
  return "无法使用文件";
}

std::string English(FileCause cause) {
  switch (cause) {
    // CauseWords answers System from the error number before it calls here, so this case only
    // completes the switch and would end in "unknown cause".
    case FileCause::System: break;
    case FileCause::ReadOnly: return "the file is read-only";
    case FileCause::BeingEdited: return "the file is being edited by another program";
    case FileCause::KeepsChanging: return "the file keeps changing under us";
    case FileCause::NotRegularFile: return "not a regular file";
    // Used when the problem names no file; with one, CauseWords builds a longer sentence around
    // its path.
    case FileCause::InUse: return "the file is open in another program";
    case FileCause::OwnerNotKept:
      return "the archive belongs to another user, and the new file could not be given to them";
    case FileCause::IsTheArchive: return "it is the archive itself";
    case FileCause::IsABackup: return "it is a backup of the archive (its .bak or .orig)";
    case FileCause::NothingToRestore: return "there is no such backup";
    case FileCause::FolderProtected:
      // Adjacent literals join with nothing between them, so the space that ends each piece has to
      // stay.
      return "the folder is protected (as a game under Program Files is): only an administrator may write "
             "there. Close the tool, right-click it (for quelvo-cli: the command prompt), choose \"Run as "
             "administrator\" (\"以管理员身份运行\") and try again";
    case FileCause::WriteProtected:
      return "the disk is write-protected: remove the protection (the switch of a memory card or USB stick) or "
             "copy the game to a disk you may write, and try again";
    case FileCause::DiskFull: return "the disk is full: make room on it and try again";
    case FileCause::ChangedByAnother:
      // Promises that nothing was written, so this cause fits only a failure met before the
      // archive is changed.
      return "another program changed the file while the edit ran; nothing was written: try again";
  }
  return "unknown cause";
}

std::string Chinese(FileCause cause) {
  switch (cause) {
    // As in the English switch, System is answered earlier, in CauseWords.
    case FileCause::System: break;
    case FileCause::ReadOnly: return "文件为只读";
    case FileCause::BeingEdited: return "文件正被其他程序修改";
    case FileCause::KeepsChanging: return "文件不断被其他程序替换";
    case FileCause::NotRegularFile: return "不是普通文件";
    case FileCause::InUse: return "文件正被其他程序使用";
    case FileCause::OwnerNotKept: return "文件属于其他用户，新文件无法交给该用户";
    case FileCause::IsTheArchive: return "目标就是资源文件本身";
    case FileCause::IsABackup: return "目标是资源文件的备份（.bak 或 .orig）";
    case FileCause::NothingToRestore: return "没有可恢复的备份";
    case FileCause::FolderProtected:
      return "此文件夹受系统保护（游戏装在 Program Files 下时常见），只有管理员才能在其中写入。"
             "请关闭本工具，右键点击它（命令行工具则右键点击命令提示符），选择“以管理员身份运行”，然后重试";
    case FileCause::WriteProtected:
      return "磁盘被写保护：请解除写保护（如存储卡或U盘上的开关），或将游戏复制到可写入的磁盘，然后重试";
    case FileCause::DiskFull: return "磁盘空间不足：请在该磁盘上腾出空间，然后重试";
    case FileCause::ChangedByAnother: return "修改期间文件被其他程序改动，未写入任何内容：请重试";
  }
  return "未知原因";
}

}  // namespace

// The detail reaches the English words only. RestoreBackup with "Korvel.res.bak" gives "cannot
// restore Korvel.res.bak" in English, but just "无法恢复备份" in Chinese, where the caller has to show
// the name itself. Any language other than Chinese gets English.
std::string ActionWords(FileAction action, Language language, std::string_view detail) {
  return language == Language::Chinese ? Chinese(action) : English(action, detail);
}

std::string CauseWords(const FileProblem& problem, Language language) {
  // Must come first: the switches hold no words for System, and this is the one cause for which
  // systemError is read. A full disk reported as System with ENOSPC therefore gets the error
  // number's text, while DiskFull gets the advice to make room.
  if (problem.cause == FileCause::System)
    return language == Language::Chinese ? SystemErrorChineseText(problem.systemError)
                                         : SystemErrorText(problem.systemError);
  // A step may concern several files: the one another program holds is named.
  if (problem.cause == FileCause::InUse && !problem.file.empty()) {
    // Shown with single separators: "game//Korvel.res" reads "game/Korvel.res" where the slash is
    // the system's separator.
    const std::string file = ShownPathText(problem.file);
    return language == Language::Chinese
               ? file + "正被其他程序打开（如游戏或杀毒软件）：请关闭该程序或稍等片刻，然后重试"
               : file + " is open in another program (the game, a virus scanner): close it or wait a moment, and "
                        "try again";
  }
  // Every other cause has fixed words, and so does InUse when its file is empty.
  return language == Language::Chinese ? Chinese(problem.cause) : English(problem.cause);
}

}  // namespace quelvo
