#pragma once

#include <QDebug>
#include <QFlags>
#include <QMetaType>

// The vocabulary devices and the function dispatcher share. The numbers are stored in settings
// and device catalogues and travel between threads: every value here is fixed.

// The function a device asks for. The dispatcher acts on 0 to 39 and hands 10001 and above to
// its outside-client path; -2 (no name) is the air-mouse mode of the overlay group.
enum KelvarinActionType : int
{
    KA_AirMouse = -1,
    KA_SubtitleRecord = 0,
    KA_Record = 1,
    KA_DigitalLight = 2,
    KA_Magnifier = 3,
    KA_Spotlight = 4,
    KA_MKey = 5,
    KA_Volume = 6,
    KA_Typing = 7,
    KA_TranslationTyping = 8,
    KA_SnapshotTranslation = 9,
    KA_GetWordTranslation = 10,
    KA_Key_Enter = 11,
    KA_Key_Back = 12,
    KA_Sensitivity = 13,
    KA_Key_BackToHome = 14,
    KA_ShortCut = 15,
    KA_VoiceSearch = 16,
    KA_Search_Baidu = 17,
    KA_Key_SwitchApp = 18,
    KA_OpenUrl = 19,
    KA_MultiChannel = 20,
    KA_OpenAiPage = 21,
    KA_Chat = 22,
    KA_AiVoice = 23,
    KA_LockScreen = 24,
    KA_CloseWindow = 25,
    KA_OpenMyComputer = 26,
    KA_OpenCalculator = 27,
    KA_OpenTaskManager = 28,
    KA_OpenControlPanel = 29,
    KA_OpenProgramsAndFeatures = 30,
    KA_OpenCommandPrompt = 31,
    KA_OpenProgram = 32,
    KA_OpenFile = 33,
    KA_OpenNotepad = 34,
    KA_ShowMouseKeyInfo = 35,
    KA_OpenEverything = 36,
    KA_KeyboardPageNavigation = 37,
    KA_MousePageFind = 38,
    KA_GetWordSwitch = 39,
    KA_SdkVoice = 10001
};

// One bit of the modifiers a function request carries.
enum KelvarinFunctionFlag : int
{
    KF_None = 0,
    KF_Start = 0x01,         // start (key pressed, or a toggle that opens)
    KF_Stop = 0x02,          // stop (key released, or a toggle that closes)
    KF_LevelUp = 0x04,       // raise the level of the running overlay
    KF_LevelDown = 0x08,     // lower the level of the running overlay
    KF_RecordOption = 0x10,  // first recorder option
    KF_IdentifyText = 0x20,  // recognised or translated text shown in the subtitle window
    KF_SubtitleUi = 0x40,    // the subtitle window is shown
    KF_VolumeUi = 0x80,      // the recording volume window is shown instead of subtitles
    KF_ShowMessage = 0x10000 // no action: the request's message is shown as a tip
};
Q_DECLARE_FLAGS(KelvarinFunctionFlags, KelvarinFunctionFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(KelvarinFunctionFlags)

// The kind of status change a device logic reports.
enum NotifyType : int
{
    NT_SerialNumber = 0, // the serial number has been read; both values are empty texts
    NT_DeviceStatus = 1, // both values hold a DeiveStatus
    NT_ProductModel = 2  // both values hold the int model (old, new)
};

// A status code a listener reports.
enum StatusCodeType : int
{
    SC_MultiCode = 0 // the device answered with a MultiCode value
};

namespace DeviceEnums {

// "KF_Start|KF_RecordOption", or "KF_None" for no bit; unnamed bits in hexadecimal.
QString flagsText(KelvarinFunctionFlags flags);

// Registers the four types for queued signals and variants under their own names and under
// "Kelvarin_Action_Type", "Kelvarin_Function_Flags", "NotifyType" and "StatusCodeType".
void registerMetaTypes();

} // namespace DeviceEnums

QDebug operator<<(QDebug debug, KelvarinFunctionFlags flags);

Q_DECLARE_METATYPE(KelvarinActionType)
Q_DECLARE_METATYPE(KelvarinFunctionFlags)
Q_DECLARE_METATYPE(NotifyType)
Q_DECLARE_METATYPE(StatusCodeType)
