#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/code_page.h"
#include "engine/file_error.h"
#include "words/file_error_words.h"

namespace quelvo {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD DiskQuotaExceeded = 1295;

// The errors a person can meet while the tool reads or writes its files, in
// Chinese, for a Windows that has no Chinese texts of its own.
constexpr std::pair<DWORD, std::string_view> ChineseTexts[] = {
    {ERROR_FILE_NOT_FOUND, "文件不存在"},
    {ERROR_PATH_NOT_FOUND, "路径不存在"},
    {ERROR_ACCESS_DENIED, "拒绝访问（没有权限）"},
    {ERROR_SHARING_VIOLATION, "文件正被其他程序使用"},
    {ERROR_LOCK_VIOLATION, "文件的一部分已被其他程序锁定"},
    {ERROR_USER_MAPPED_FILE, "文件正被其他程序使用"},
    {ERROR_DELETE_PENDING, "文件正在被删除"},
    {ERROR_WRITE_PROTECT, "磁盘被写保护"},
    {ERROR_FILE_READ_ONLY, "文件为只读"},
    {ERROR_HANDLE_DISK_FULL, "磁盘空间不足"},
    {ERROR_DISK_FULL, "磁盘空间不足"},
    {DiskQuotaExceeded, "超出磁盘配额"},
    {ERROR_NOT_ENOUGH_QUOTA, "超出配额"},
    {ERROR_CRC, "数据错误（循环冗余检查）"},
    {ERROR_READ_FAULT, "输入/输出错误（无法从设备读取）"},
    {ERROR_WRITE_FAULT, "输入/输出错误（无法写入设备）"},
    {ERROR_GEN_FAILURE, "输入/输出错误（设备故障）"},
    {ERROR_IO_DEVICE, "输入/输出错误（设备故障）"},
    {ERROR_NOT_READY, "设备未就绪"},
    {ERROR_FILENAME_EXCED_RANGE, "文件名或路径过长"},
    {ERROR_BUFFER_OVERFLOW, "文件名或路径过长"},
    {ERROR_INVALID_NAME, "文件名、目录名或卷标语法不正确"},
    {ERROR_DIRECTORY, "目录名无效"},
    {ERROR_TOO_MANY_LINKS, "链接数过多"},
    {ERROR_CANT_RESOLVE_FILENAME, "无法解析文件名（链接层数过多）"},
    {ERROR_FILE_EXISTS, "文件已存在"},
    {ERROR_ALREADY_EXISTS, "文件已存在"},
    {ERROR_DIR_NOT_EMPTY, "文件夹不为空"},
    {ERROR_TOO_MANY_OPEN_FILES, "打开的文件过多"},
    {ERROR_NOT_ENOUGH_MEMORY, "内存不足"},
    {ERROR_OUTOFMEMORY, "内存不足"},
    {ERROR_NOT_SAME_DEVICE, "不能跨磁盘移动文件"},
    {ERROR_INVALID_HANDLE, "文件句柄无效"},
    {ERROR_INVALID_PARAMETER, "参数无效"},
    {ERROR_NOT_SUPPORTED, "不支持此操作"},
    {ERROR_BAD_NETPATH, "找不到网络路径"},
    {ERROR_NETNAME_DELETED, "网络名称已不可用"},
    {ERROR_UNEXP_NET_ERR, "网络错误"},
    {ERROR_SEM_TIMEOUT, "操作超时"},
};

// The system's own text for an error in a language, trimmed of its closing
// full stop and line break; nullopt when it has none in that language.
std::optional<std::u16string> SystemText(DWORD error, LANGID language) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || !text) return std::nullopt;
  std::u16string message(reinterpret_cast<const char16_t*>(text), length);
  ::LocalFree(text);
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' ' ||
                              message.back() == u'.' || message.back() == u'。'))
    message.pop_back();
  return message;
}

// A message table may hold a language's entry in another language (one not
// translated yet): only a text with Chinese in it is a Chinese text.
bool HoldsChinese(std::u16string_view text) {
  for (char16_t c : text)
    if (c >= u'\u4E00' && c <= u'\u9FFF') return true;
  return false;
}

}  // namespace

// The system's own words for an error, in the user's language.
std::string SystemErrorText(int systemError) {
  if (auto text = SystemText(static_cast<DWORD>(systemError), 0)) return Utf8FromUtf16(*text);
  return "Windows error " + std::to_string(systemError);
}

// Windows' own Chinese text where the system has one, else the tool's.
std::string SystemErrorChineseText(int systemError) {
  const auto error = static_cast<DWORD>(systemError);
  if (auto text = SystemText(error, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)); text && HoldsChinese(*text))
    return Utf8FromUtf16(*text);
  for (const auto& [code, text] : ChineseTexts)
    if (code == error) return std::string(text);
  return "Windows 错误 " + std::to_string(systemError) + "（" + SystemErrorText(systemError) + "）";
}

}  // namespace quelvo
