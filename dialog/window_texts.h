#pragma once

#include <string_view>

namespace quelvo::texts {

// The window's own words, shown in tipsBox and in message boxes.
inline constexpr std::u16string_view ArchiveMissing = u"请将工具放入Korvel.res同目录!";
inline constexpr std::u16string_view AppendedSuffix = u" 号成功添加!";  // after name and new count
inline constexpr std::u16string_view Unchanged = u"数据相同，更改失败!";
inline constexpr std::u16string_view Modified = u"修改成功!";
inline constexpr std::u16string_view CopyArchiveMissing = u"文件不存在!";
inline constexpr std::u16string_view CopyNotCreated = u"文件操作失败!";

// Taking an edit back: the two items of the window's menu (its system menu
// on Windows, its context menu elsewhere), their questions, the answers, and
// what tipsBox then says.
inline constexpr std::u16string_view UndoItem = u"撤销上次修改(&U)";
inline constexpr std::u16string_view RestoreOriginalItem = u"恢复原始文件(&O)...";
inline constexpr std::u16string_view UndoQuestion = u"是否撤销上次修改?";
inline constexpr std::u16string_view RestoreOriginalQuestion =
    u"是否恢复原始文件?\n第一次修改以来的所有修改都将被撤销，当前文件将存为Korvel.res.bak。";
inline constexpr std::u16string_view YesAnswer = u"是(&Y)";
inline constexpr std::u16string_view NoAnswer = u"否(&N)";
inline constexpr std::u16string_view Undone = u"已撤销上次修改!";
inline constexpr std::u16string_view OriginalRestored = u"已恢复原始文件!";
inline constexpr std::u16string_view NothingToUndo = u"没有可撤销的修改!";
inline constexpr std::u16string_view NoOriginal = u"没有原始文件的备份!";

// Refusals: an edit that would damage the archive writes nothing and says why.
inline constexpr std::u16string_view NameTooLong = u"名字过长(最多29字节)!";
inline constexpr std::u16string_view NameTooShort = u"名字过短(至少4字节)!";
// Before the character the name holds and cannot store: the character
// quoted, where it shows, then its code point, "名字含有无法保存的字符“ë”(U+00EB)!".
inline constexpr std::u16string_view CharacterNotStorable = u"名字含有无法保存的字符";
inline constexpr std::u16string_view TableFull = u"地图已达200个，无法添加!";
inline constexpr std::u16string_view NoMapSelected = u"请先选择地图!";
inline constexpr std::u16string_view TableNotWhole = u"地图表无法完整读取，拒绝修改!";
inline constexpr std::u16string_view TableChanged = u"地图表已被其他程序修改，请先更新!";
// A longer table would write over data that follows it in the archive.
inline constexpr std::u16string_view DataAfterTable = u"地图表之后有其他数据，拒绝写入! 请用 quelvo-cli check 查看";
inline constexpr std::u16string_view ArchiveTooShort = u"Korvel.res长度不足，拒绝修改!";
inline constexpr std::u16string_view RecordTooLarge = u"记录将超过256字节，拒绝修改!";

}  // namespace quelvo::texts
