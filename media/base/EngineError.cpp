/*
 * Maps error codes to readable texts and stores them in an error record. SetError asks
 * EngineErrorMessage for the text; that function searches EngineErrorTable from the top and falls
 * back to av_strerror for a code that has no row. The table joins two families of negative
 * numbers, FFmpeg's tagged AVERROR_ constants and negated errno values. The table is constant and
 * the lookup keeps no state, so a call changes nothing but the record it is made on.
 */
#include "EngineError.h"

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

// The errno rows are built from the C library's own constants: Linux numbers
// differ from other platforms', and FFmpeg's AVERROR(e) is simply -e here.
// FFmpeg documents the two "changed" codes as combinable; the combination
// carries no constant of its own in 5.1, and its value equals INPUT_CHANGED.
static constexpr int32_t kInputAndOutputChanged = AVERROR_INPUT_CHANGED | AVERROR_OUTPUT_CHANGED;

// The name is quoted before macro expansion while AVERROR(e) expands its argument, so on Linux the
// ENOENT row holds -2 beside the name "ENOENT", not "2".
#define BV_ERRNO_ROW(e, text) {AVERROR(e), #e, text}

// Order matters where values coincide: INPUT_CHANGED stands before the combined row, so a search
// for that shared value gives 输入内容变更. The extern declaration in the included header is what gives
// this const array external linkage.
const EngineErrorRow EngineErrorTable[] = {
    {AVERROR_BSF_NOT_FOUND, "BSF_NOT_FOUND", "未找到相关比特流处理器"},
    {AVERROR_BUG, "BUG", "未知内部错误"},
    {AVERROR_BUG2, "BUG2", "内部错误"},
    {AVERROR_BUFFER_TOO_SMALL, "BUFFER_TOO_SMALL", "缓冲区太小"},
    {AVERROR_DECODER_NOT_FOUND, "DECODER_NOT_FOUND", "未找到解码器"},
    {AVERROR_DEMUXER_NOT_FOUND, "DEMUXER_NOT_FOUND", "未找到解封装器"},
    {AVERROR_ENCODER_NOT_FOUND, "ENCODER_NOT_FOUND", "未找到编码器"},
    {AVERROR_EOF, "EOF", "文件读取已结束"},
    {AVERROR_EXIT, "EXIT", "接收到退出请求"},
    {AVERROR_EXTERNAL, "EXTERNAL", "外部库异常(请调低输出参数比特率、分辨率等重试)"},
    {AVERROR_FILTER_NOT_FOUND, "FILTER_NOT_FOUND", "未找到过滤器"},
    {AVERROR_INPUT_CHANGED, "INPUT_CHANGED", "输入内容变更"},
    {AVERROR_INVALIDDATA, "INVALIDDATA", "检测到无效数据输入(检测输入文件)"},
    {AVERROR_MUXER_NOT_FOUND, "MUXER_NOT_FOUND", "未找到封装器"},
    {AVERROR_OPTION_NOT_FOUND, "OPTION_NOT_FOUND", "参数设置不合理"},
    {AVERROR_OUTPUT_CHANGED, "OUTPUT_CHANGED", "输出内容变更"},
    {AVERROR_PATCHWELCOME, "PATCHWELCOME", "未被完美实现，欢迎您到ffmpeg的类库中实现"},
    {AVERROR_PROTOCOL_NOT_FOUND, "PROTOCOL_NOT_FOUND", "未找到协议"},
    {AVERROR_STREAM_NOT_FOUND, "STREAM_NOT_FOUND", "未找到对应流"},
    {AVERROR_UNKNOWN, "UNKNOWN", "发生未知错误"},
    {AVERROR_EXPERIMENTAL, "EXPERIMENTAL", "实验性功能未启用"},
    {kInputAndOutputChanged, "INPUT_AND_OUTPUT_CHANGED", "输入和输出内容均变更"},
    {AVERROR_HTTP_BAD_REQUEST, "HTTP_BAD_REQUEST", "Server returned 400 Bad Request"},
    {AVERROR_HTTP_UNAUTHORIZED, "HTTP_UNAUTHORIZED", "Server returned 401 Unauthorized (authorization failed)"},
    {AVERROR_HTTP_FORBIDDEN, "HTTP_FORBIDDEN", "Server returned 403 Forbidden (access denied)"},
    {AVERROR_HTTP_NOT_FOUND, "HTTP_NOT_FOUND", "Server returned 404 Not Found"},
    {AVERROR_HTTP_OTHER_4XX, "HTTP_OTHER_4XX", "Server returned 4XX Client Error, but not one of 40{0,1,3,4}"},
    {AVERROR_HTTP_SERVER_ERROR, "HTTP_SERVER_ERROR", "Server returned 5XX Server Error reply"},
    BV_ERRNO_ROW(E2BIG, "参数列表过长"),
    BV_ERRNO_ROW(EACCES, "权限不足"),
    BV_ERRNO_ROW(EAGAIN, "资源暂时不可用，请重试"),
    BV_ERRNO_ROW(EBADF, "无效的文件描述符"),
    BV_ERRNO_ROW(EBUSY, "设备或资源忙"),
    BV_ERRNO_ROW(ECHILD, "没有子进程"),
    BV_ERRNO_ROW(EDEADLK, "检测到资源死锁"),
    BV_ERRNO_ROW(EDOM, "数学参数超出定义域"),
    BV_ERRNO_ROW(EEXIST, "文件已存在"),
    BV_ERRNO_ROW(EFAULT, "地址错误"),
    BV_ERRNO_ROW(EFBIG, "文件过大"),
    BV_ERRNO_ROW(EILSEQ, "非法字节序列"),
    BV_ERRNO_ROW(EINTR, "操作被中断"),
    BV_ERRNO_ROW(EINVAL, "无效参数"),
    BV_ERRNO_ROW(EIO, "IO端口异常"),
    BV_ERRNO_ROW(EISDIR, "目标是文件夹"),
    BV_ERRNO_ROW(EMFILE, "打开的文件过多"),
    BV_ERRNO_ROW(EMLINK, "链接过多"),
    BV_ERRNO_ROW(ENAMETOOLONG, "文件名过长"),
    BV_ERRNO_ROW(ENFILE, "系统打开的文件过多"),
    BV_ERRNO_ROW(ENODEV, "设备不存在"),
    BV_ERRNO_ROW(ENOENT, "未找到对应文件或文件夹"),
    BV_ERRNO_ROW(ENOEXEC, "可执行文件格式错误"),
    BV_ERRNO_ROW(ENOLCK, "No locks available"),
    BV_ERRNO_ROW(ENOMEM, "内存不足"),
    BV_ERRNO_ROW(ENOSPC, "硬件(磁盘)存储空间不足"),
    BV_ERRNO_ROW(ENOSYS, "功能未实现"),
    BV_ERRNO_ROW(ENOTDIR, "目标不是文件夹"),
    BV_ERRNO_ROW(ENOTEMPTY, "文件夹不为空"),
    BV_ERRNO_ROW(ENOTTY, "不支持的控制操作"),
    BV_ERRNO_ROW(ENXIO, "设备或地址不存在"),
    BV_ERRNO_ROW(EPERM, "操作不被允许"),
    BV_ERRNO_ROW(EPIPE, "管道已断开"),
    BV_ERRNO_ROW(ERANGE, "结果超出范围"),
    BV_ERRNO_ROW(EROFS, "文件系统只读"),
    BV_ERRNO_ROW(ESPIPE, "无效的定位操作"),
    BV_ERRNO_ROW(ESRCH, "没有该进程"),
    BV_ERRNO_ROW(EXDEV, "Cross-device link"),
};

// Counted here because users of the header see only an array of unknown bound; a new row is
// included without touching this line.
const int EngineErrorTableSize = int(sizeof(EngineErrorTable) / sizeof(EngineErrorTable[0]));

// A code must carry FFmpeg's negative sign to hit its row: on Linux -2 finds ENOENT's text, while
// 2 matches nothing and goes on to av_strerror.
std::string EngineErrorMessage(int32_t code)
{
    for (int i = 0; i < EngineErrorTableSize; ++i)
        if (EngineErrorTable[i].code == code)
            return EngineErrorTable[i].message;
    char buf[256];
    // Zeroing the buffer and passing one byte less leaves a final zero whatever av_strerror
    // writes, so building the string stops inside buf. A code unknown to av_strerror still gets a
    // generic text.
    std::memset(buf, 0, sizeof(buf));
    av_strerror(code, buf, sizeof(buf) - 1);
    return std::string(buf);
}

// A zero code is stored like any other and gets av_strerror's text, so IsFilled() turns true for
// it as well.
void EngineErrorRecord::SetError(int32_t errorCode, const char* step)
{
    code = errorCode;
    message = EngineErrorMessage(errorCode);
    where = step ? step : "";
}
