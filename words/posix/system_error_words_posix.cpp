#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/file_error.h"
#include "words/file_error_words.h"

namespace quelvo {
namespace {

// The errors a person can meet while the tool reads or writes its files, in
// their words. The system has no Chinese texts of its own to offer (strerror
// speaks the C locale's language), so the tool carries them.
constexpr std::pair<int, std::string_view> ChineseTexts[] = {
    {EACCES, "没有访问权限"},
    {EPERM, "没有访问权限"},
    {EROFS, "文件系统为只读"},
    {ENOSPC, "磁盘空间不足"},
    {EDQUOT, "超出磁盘配额"},
    {EIO, "输入/输出错误（磁盘或设备故障）"},
    {EBUSY, "文件或设备正忙"},
    {ETXTBSY, "文件正被其他程序使用"},
    {ENAMETOOLONG, "文件名或路径过长"},
    {EISDIR, "这是一个文件夹，不是普通文件"},
    {ENOTDIR, "路径中有一部分不是文件夹"},
    {EMLINK, "链接数过多"},
    {ELOOP, "符号链接层数过多"},
    {ENOENT, "文件或文件夹不存在"},
    {EEXIST, "文件已存在"},
    {ENOTEMPTY, "文件夹不为空"},
    {EMFILE, "打开的文件过多"},
    {ENFILE, "系统中打开的文件过多"},
    {EFBIG, "文件过大"},
    {EOVERFLOW, "文件过大"},
    {ENOMEM, "内存不足"},
    {EXDEV, "不能跨文件系统移动文件"},
    {EAGAIN, "资源暂时不可用，请稍后再试"},
    {EINTR, "操作被中断"},
    {EINVAL, "参数无效"},
    {EOPNOTSUPP, "文件系统不支持此操作"},
    {ENOSYS, "系统不支持此操作"},
    {ENXIO, "设备不存在"},
    {ENODEV, "设备不存在"},
    {ESTALE, "网络文件已失效"},
    {ETIMEDOUT, "操作超时"},
    {ENOLCK, "没有可用的文件锁"},
    {EBADF, "文件句柄无效"},
    // What network shares and mounted file systems (sshfs and the like)
    // give when their connection fails.
    {ENOTCONN, "连接已断开（网络共享或挂载的文件系统）"},
    {EREMOTEIO, "远程输入/输出错误"},
    {ECONNRESET, "连接被重置"},
    {ECONNABORTED, "连接已中止"},
    {ECONNREFUSED, "连接被拒绝"},
    {EHOSTDOWN, "主机已关闭"},
    {EHOSTUNREACH, "无法访问主机"},
    {ENETDOWN, "网络已断开"},
    {ENETUNREACH, "网络不可达"},
    {ECANCELED, "操作已取消"},
};

}  // namespace

std::string SystemErrorText(int systemError) { return std::strerror(systemError); }

std::string SystemErrorChineseText(int systemError) {
  for (const auto& [error, text] : ChineseTexts)
    if (error == systemError) return std::string(text);
  return "系统错误 " + std::to_string(systemError) + "（" + SystemErrorText(systemError) + "）";
}

}  // namespace quelvo
