// The tester window's two-language text table.
#include "form/dialog/TesterDialog.h"

namespace {

using TextRow = QPair<QString, QPair<QString, QString>>;

QPair<QString, QPair<QString, QString>> row(const char *key, const char *chinese, const char *english)
{
    return {QString::fromLatin1(key), {QString::fromUtf8(chinese), QString::fromUtf8(english)}};
}

QMap<QString, QPair<QString, QString>> buildTesterTextTable()
{
    const TextRow rows[] = {
        // Group titles.
        row("group_user_tool", "用户功能", "User Tools"),
        row("group_info_dump", "工具 - 信息输出", "Tools - Information Dump"),
        row("group_folder", "工具 - 文件和目录", "Tools - Files and Directories"),
        row("group_dev_tool", "工具", "Tools"),
        row("group_dev", "开发调试 - 设备型号模拟", "Development Debug - Device Model Simulation"),
        row("group_api_env_switch", "开发调试 - 接口环境切换", "Development Debug - API Environment Switch"),
        row("group_ai_version_switch", "开发调试 - AI页面版本切换",
            "Development Debug - AI Page Version Switch"),
        row("group_area", "开发调试 - 区域切换", "Development Debug - Region Switch"),
        row("group_doc", "文档", "Documentation"),
        // Controls.
        row("btn_voice_test", "语音测试", "Voice Recognition Test"),
        row("btn_paste_test", "粘贴测试", "Paste Test"),
        row("btn_clean_setting", "清理设置", "Clean Settings"),
        row("btn_reboot", "重启", "Restart"),
        row("btn_google_test", "谷歌ASR测试", "Google ASR Test"),
        row("btn_open_dump_folder", "打开Dump目录", "Open Dump Directory"),
        row("btn_dump_hid", "Dump 当前USB设备", "Dump Current USB Devices"),
        row("btn_dump_bluetooth", "Dump 当前蓝牙设备(低功耗)", "Dump Current Bluetooth Devices (BLE)"),
        row("btn_dump_listeners", "Dump 监听器", "Dump Listeners"),
        row("btn_dump_runenv_device", "Dump设备(RunEnv::devices)", "Dump Devices (RunEnv::devices)"),
        row("btn_dump_language", "Dump语言配置", "Dump Language Configuration"),
        row("btn_dump_device", "Dump设备配置(过时)", "Dump Device Configuration (Deprecated)"),
        row("btn_open_resource", "打开国际化资源目录", "Open Internationalization Resource Directory"),
        row("btn_open_log_folder", "打开日志目录", "Open Log Directory"),
        row("btn_open_user_config", "当前设备关联的(用户配置)",
            "Current Device Associated (User Configuration)"),
        row("btn_open_app_config", "打开(App配置)", "Open (App Configuration)"),
        row("btn_open_config_folder", "打开配置目录", "Open Configuration Directory"),
        row("btn_open_device_config", "打开当前(设备配置)", "Open Current (Device Configuration)"),
        row("btn_open_language_config", "当前设备关联的(语言配置)",
            "Current Device Associated (Language Configuration)"),
        row("btn_open_encrypt_dialog", "加密解密", "Encryption/Decryption"),
        row("btn_open_multi_log_monitor", "打开日志监控", "Open Log Monitor"),
        row("btn_set_mock_model", "设置型号", "Set Model"),
        row("btn_clean_mock_model", "清空型号", "Clear Model"),
        row("btn_clean_server_device_info", "清空型号云端信息", "Clear Model Cloud Information"),
        row("btn_disable_debug", "生产", "Production"),
        row("btn_switch_env_to_test", "测试(生产环境)", "Test (Production Environment)"),
        row("btn_switch_env_to_dev", "测试(开发环境)", "Test (Development Environment)"),
        row("btn_ai_switch_pro", "生产", "Production"),
        row("btn_ai_switch_pre", "预生产", "Pre-production"),
        row("btn_set_area1", "国内", "Domestic"),
        row("btn_set_area2", "国外", "International"),
        row("btn_set_area0", "系统选择", "System Selection"),
        row("doc_cs", "客服文档", "Customer Service Documentation"),
        row("doc_qa", "常见问题", "FAQ"),
        row("doc_config", "配置说明文档", "Configuration Documentation"),
        // Other texts.
        row("window_title_dev", "开发测试", "Developer Test"),
        row("env_production", "生产环境", "Production Environment"),
        row("env_development", "开发环境", "Development Environment"),
        row("current_permission_dev", "当前权限: 开发者模式", "Current Permission: Developer Mode"),
        row("current_permission_service", "当前权限: 客服模式", "Current Permission: Service Mode"),
        row("current_permission_user", "当前权限: 用户模式", "Current Permission: User Mode"),
        row("permission_dev", "开发者模式", "Developer Mode"),
        row("permission_service", "客服模式", "Service Mode"),
        row("permission_user", "用户模式", "User Mode"),
        row("btn_switch_permission", "切换权限", "Switch Permission"),
        row("publish_version_no_switch", "发布版本不支持切换权限",
            "Published version does not support permission switching"),
        row("publish_version_no_permission", "发布版本不支持切换权限模式",
            "Published version does not support switching permission modes"),
        row("publish_version_no_permission_log", "发布版本不允许切换权限",
            "Published version does not allow permission switching"),
        row("permission_switched_to", "权限已切换为: %1", "Permission switched to: %1"),
        row("permission_set_by_external", "权限已被外部设置为: %1", "Permission set externally to: %1"),
        row("voice_test_dialog_closed", "语音测试对话框已关闭", "Voice test dialog closed"),
        row("success_restart_electron", "成功, 请重启Electron客户端生效!",
            "Success, please restart Electron client to take effect!"),
        row("restart_electron_clear_cache", "切换后请重启electron, 如果还不生效请清除缓存",
            "Please restart electron after switching, clear cache if it still doesn't work"),
        row("please_fill_model", "请填写型号!", "Please fill in the model number!"),
        row("please_fill_valid_model", "请填写有效型号!", "Please fill in a valid model number!"),
        row("config_not_exist", "配置文件不存在!", "Configuration file does not exist!"),
        row("device_config_not_exist", "设备配置文件不存在!", "Device configuration file does not exist!"),
        row("language_config_not_exist", "语言配置文件不存在!",
            "Language configuration file does not exist!"),
        row("user_config_not_exist", "用户配置文件不存在!", "User configuration file does not exist!"),
        row("app_config", "应用配置", "Application Configuration"),
        row("device_config", "设备配置", "Device Configuration"),
        row("language_config", "语言配置", "Language Configuration"),
        row("user_config", "用户配置", "User Configuration"),
        row("filter_all", "全部", "All"),
        row("filter_asr", "语音识别", "Speech Recognition"),
        row("filter_trans", "翻译", "Translation"),
        row("filter_ocr", "OCR", "OCR"),
    };
    QMap<QString, QPair<QString, QString>> table;
    for (const TextRow &entry : rows)
        table.insert(entry.first, entry.second);
    return table;
}

} // namespace

const QMap<QString, QPair<QString, QString>> testerTextTable = buildTesterTextTable();
