#include "form/tester/VoiceTestDialog.h"

namespace {

struct TextRow
{
    const char *key;
    const char *chinese;
    const char *english;
};

// clang-format off
const TextRow kRows[] = {
    {"window_title", "语音测试", "Voice Test"},
    {"audio_type_system", "系统麦克风", "System Microphone"},
    {"audio_type_usb", "USB 原始数据", "USB Raw Data"},
    {"audio_type_file", "文件数据", "File Data"},
    {"audio_type_unknown", "未知类型", "Unknown Type"},
    {"current_db", "当前分贝", "Current dB"},
    {"btn_play", "播放录音", "Play Audio"},
    {"btn_clear", "清除", "Clear"},
    {"btn_close", "关闭", "Close"},
    {"btn_open_audio_dir", "打开音频目录", "Open Audio Dir"},
    {"btn_view_log", "查看日志", "View Log"},
    {"groupbox_volume", "音量显示", "Volume Display"},
    {"groupbox_recognition", "识别结果", "Recognition Result"},
    {"engine_status", "引擎状态", "Engine Status"},
    {"connection_time", "连接耗时", "Connection Time"},
    {"first_text_time", "首次出字耗时", "First Text Time"},
    {"max_finish_time", "最长确定结果耗时", "Max Finish Time"},
    {"not_connected", "未连接", "Not Connected"},
    {"asr_stopped", "ASR已停止", "ASR Stopped"},
    {"engine_not_set", "引擎未设置", "Engine Not Set"},
    {"engine_status_label", "引擎状态: %1", "Engine Status: %1"},
    {"connection_time_label", "连接耗时: %1 ms", "Connection Time: %1 ms"},
    {"first_text_label", "首次出字: %1 ms", "First Text: %1 ms"},
    {"max_finish_label", "最长确定结果: %1 ms", "Max Finish Time: %1 ms"},
    {"recognition_result", "识别结果", "Recognition Result"},
    {"waiting_recognition", "等待识别...", "Waiting for recognition..."},
    {"first_finish_result", "首次确定结果", "First Final Result"},
    {"finish_result", "确定结果", "Final Result"},
    {"asr_engine_stopped", "ASR引擎已停止", "ASR Engine Stopped"},
    {"system_info", "系统信息", "System Info"},
    {"audio_data_type", "音频数据类型", "Audio Data Type"},
    {"current_db_value", "当前分贝值", "Current dB Value"},
    {"no_audio_file", "没有可用的录音文件！", "No audio file available!"},
    {"play_failed", "播放失败", "Play Failed"},
    {"pcm_convert_failed", "PCM转WAV失败！", "PCM to WAV conversion failed!"},
    {"log_not_exist", "日志文件尚未创建，请先进行语音识别测试！", "Log file not created. Please test voice recognition first!"},
    {"cannot_open_log", "无法打开日志文件，请确认系统关联了文本编辑器！", "Cannot open log file. Please check text editor association!"},
    {"encoding_fixed", "日志文件编码已修复，中文现在应该能正常显示", "Log file encoding fixed. Chinese should display correctly now."},
    {"performance_metrics", "性能指标", "Performance Metrics"},
    {"engine_connection_time", "引擎连接耗时", "Engine Connection Time"},
    {"first_text_output_time", "首次出字耗时", "First Text Output Time"},
    {"first_finish_time", "首次确定结果耗时", "First Final Result Time"},
    {"voice_test_log", "语音识别测试日志", "Voice Recognition Test Log"},
    {"device_info", "设备信息", "Device Info"},
    {"recognition_count", "识别次数", "Recognition Count"},
    {"recognition_time", "识别耗时", "Recognition Time"},
    {"content", "内容", "Content"},
    {"engine_connected", "已连接", "Connected"},
    {"engine_disconnected", "已断开", "Disconnected"},
    {"engine_error", "错误", "Error"},
    {"unknown_state", "未知状态", "Unknown State"},
    {"first_finish_result_log", "[首次确定结果: %1 ms] ", "[First Final Result: %1 ms] "},
    {"finish_result_log", "[确定结果: +%1 ms] ", "[Final Result: +%1 ms] "},
    {"log_entry_format", "[%1] 第%2次识别 - 识别耗时: %3 ms - %4内容: %5", "[%1] Recognition #%2 - Time: %3 ms - %4Content: %5"},
    {"performance_separator", "------性能指标------", "------Performance Metrics------"},
    {"engine_connection_time_log", "引擎连接耗时: %1 ms", "Engine Connection Time: %1 ms"},
    {"first_text_time_log", "首次出字耗时: %1 ms", "First Text Time: %1 ms"},
    {"first_finish_time_log", "首次确定结果耗时: %1 ms", "First Final Result Time: %1 ms"},
    {"separator_line", "-------------------", "-------------------"},
    {"log_header", "===== 语音识别测试日志 %1 =====", "===== Voice Recognition Test Log %1 ====="},
    {"device_info_log", "设备信息: %1 %2", "Device Info: %1 %2"},
    {"log_header_separator", "===========================", "==========================="},
    {"db_90", "90 dB", "90 dB"},
    {"db_60", "60 dB", "60 dB"},
    {"db_30", "30 dB", "30 dB"},
    {"voice_test_dialog_closed", "语音测试对话框已关闭", "Voice Test Dialog Closed"},
    {"engine_connect_success_log", "引擎连接成功 - 连接耗时: %1 ms", "Engine Connection Success - Connection Time: %1 ms"},
};
// clang-format on

} // namespace

QStringList VoiceTestDialog::voiceTestTextKeys()
{
    QStringList keys;
    for (const TextRow &row : kRows)
        keys << QString::fromUtf8(row.key);
    return keys;
}

const QHash<QString, QPair<QString, QString>> &VoiceTestDialog::voiceTestTexts()
{
    static const QHash<QString, QPair<QString, QString>> texts = [] {
        QHash<QString, QPair<QString, QString>> map;
        for (const TextRow &row : kRows)
            map.insert(QString::fromUtf8(row.key),
                       qMakePair(QString::fromUtf8(row.chinese), QString::fromUtf8(row.english)));
        return map;
    }();
    return texts;
}
