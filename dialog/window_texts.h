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
