#pragma once

#include <QColor>
#include <QFont>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include "util/RequestGroup.h"

#include <functional>

class LanguageClient;
class QComboBox;
class QFileDialog;
class QTextEdit;
class QTranslator;
class QWidget;

// The widget kit's static toolbox: message boxes, style sheets and fonts, screen placement,
// file dialogs and small text helpers. Everything but the message boxes runs on the GUI thread.
class QUIHelper
{
public:
    // ---- Message boxes (QUIHelper.cpp) ----

    // Shows the text (type 0 information, 1 question, 2 error; RichText may be added) and gives
    // the user's answer. main installs widgetMessageBox; tests install recorders.
    using MessageBoxHandler = std::function<int(const QString &text, int type)>;
    // Added to a box type by the program's own callers whose text is markup.
    static constexpr int RichText = 0x100;

    // A modal message box; returns when it is closed. Without an installed box the text is
    // logged and 0 returned. Any thread may call: the box runs on the GUI thread.
    static int showMessageBox(const QString &text, int type);
    // Exactly showMessageBox.
    static int execMessageBox(const QString &text, int type);
    // A question box: 16384 (QMessageBox::Yes) for OK, 65536 for Cancel or the close button,
    // 0 for Escape. Only the program's own texts may be asked as Qt::RichText.
    static int askQuestion(const QString &text, Qt::TextFormat format = Qt::PlainText);
    // The red question of a forced stop, "<lead>,<br> <detail>!", the texts escaped.
    static QString forcedStopQuestion(const QString &lead, const QString &detail);
    // kind 0 or 1: showMessageBox(text, type); kind 2: askQuestion(text); other kinds show
    // nothing and give 0.
    static int showMessage(const QString &text, int kind, int type);
    // The toolkit's standard Yes/No question titled "提示"; true for Yes.
    static bool showQuestion(const QString &text);
    // When the file exists, asks whether to open it and hands it to the desktop's handler.
    static void openFile(const QString &file, const QString &text);

    // Installs the box; an empty handler brings back the logging default. Returns the previous one.
    static MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);
    // The kit's box: a QUIMessageBox over the main window, run on the GUI thread while a caller
    // on another thread waits; the logging default when there is no widget application.
    static MessageBoxHandler widgetMessageBox();
    // The main window as a widget parent; null before it exists.
    static QWidget *mainWidget();

    // ---- Language packs (QUIHelperLanguages.cpp) ----
    // Files are UTF-8 without byte-order mark, every line end CR LF, and replaced atomically.

    // The two list files of stored packs: "config/language/app_languages.json" and
    // "config/language/h5_languages.json" of the data folder.
    enum class LanguageList
    {
        App,
        H5
    };
    // The data folder's "config/language" (no trailing slash).
    static QString languageFolder();
    static QString languageListPath(LanguageList list);
    // Application packs live in a folder of their own, "config/language/packs", so that no
    // language code names one of the language folder's other files (list files, editions).
    static QString languagePackFolder();
    static QString languagePackPath(const QString &code);
    // Moves the packs the application list records from the language folder, where earlier
    // versions stored them, into the pack folder. A recorded code whose file there is no pack
    // (a list file, an edition's settings) loses its record, so that it is fetched again.
    static void moveOldLanguagePacks();
    // Makes the application texts those of the stored pack for code, after moving old packs.
    static void loadAppLanguage(const QString &code);
    // The built-in application list: Chinese and English, both with an empty digest.
    static QString defaultAppLanguagesJson();
    // A list of one record in its first written form: compact, a blank after each colon.
    static QByteArray firstListRecord(const QString &code, const QString &name, const QString &md5);
    // The text with every line end written as CR LF.
    static QByteArray withCrLf(const QByteArray &text);
    // The texts of a pack reply's "datas": its groups in ascending key order flattened into
    // one object, a later group's key replacing an earlier one's.
    static QJsonObject packTexts(const QJsonObject &datas);
    // A reply of the language server is successful only when "resp_code" is the text "0".
    static bool isSuccessReply(const QJsonObject &reply);

    // The file's JSON re-serialised indented; empty when it is missing, unreadable or not JSON.
    static QString readJsonFile(const QString &path);
    // readJsonFile of the application list, else the built-in list.
    static QString appLanguagesJson();
    // The server's application list of this run (compact) when one arrived, else
    // appLanguagesJson. Any thread may call it.
    static QString appLanguageListJson();
    // The application list of the last successful list reply of this run; empty before.
    static QJsonArray appLanguageList();
    // The "languageCode" of every record of the application list file, in file order, joined
    // with ","; empty when the file is missing (no line), unreadable or no array (info lines).
    static QString appLanguageCodes();
    // The same of a file's content; records without "languageCode" are skipped.
    static QString appLanguageCodesOf(const QByteArray &json, const QString &path = QString());
    // Writes one application pack (indented) to path; false and nothing written for empty
    // texts or a failed write. The current UI language's texts are reloaded at once.
    static bool writeAppLanguageFile(const QString &code, const QJsonObject &texts, const QString &path);
    // Records a stored pack in a list file: the code's first record gets the digest (its name
    // stays), or a new record is appended; a missing file gets the first form. False when the
    // file could not be read or written (logged with the list's messages).
    static bool recordLanguagePack(LanguageList list, const QString &code, const QString &name,
                                   const QString &md5);

    // Asks the server for the application's language list and fetches every pack whose digest
    // differs from the local list's. Returns at once; replies arrive on the GUI thread.
    // done, when given, hears once whether the list and every pack it started succeeded.
    static void requestAppLanguages(RequestGroup::Done done = {});
    // The same for the web pages of a device: by its Bluetooth UUID and model when the UUID is
    // not empty, else by vendor id, product id and model. Packs go to the LanguageWorker.
    static void requestH5Languages(int vid, int pid, int model, const QString &uuid, RequestGroup::Done done = {});
    // Sent as isPackage with every pack request.
    static void setPackageMode(bool on);
    static bool packageMode();
    // Fetches and stores one application pack; a code that is no safe file name is refused.
    static void requestAppLanguagePack(const QString &code, const QString &name, const QString &md5,
                                       RequestGroup::Done done = {});
    // Fetches one web-page pack and hands the reply to the LanguageWorker; done hears whether
    // the worker stored it.
    static void requestH5LanguagePack(int vid, int pid, int model, const QString &code, const QString &name,
                                      const QString &md5, const QString &uuid, RequestGroup::Done done = {});
    // The client of every language request.
    static LanguageClient *languageClient();
    // Observes both checks as they start (tests); null removes it.
    using LanguageRequestObserver = std::function<void(const QString &request)>;
    static void setLanguageRequestObserver(LanguageRequestObserver observer);

    // ---- Style sheets, translations and fonts (QUIHelperStyle.cpp) ----

    // When on, UTF-8 becomes the locale text codec.
    static void setUtf8Codec(bool on);
    // Applies the style sheet of a file (up to its first zero byte) and the palette colour of
    // its "QPalette" rule: the seven characters 20 after the word. A colour that does not parse
    // leaves the palette as it is and is logged.
    static void applyStyleSheetFile(const QString &path);
    // Installs ":/resource/translations/<language>.qm" in place of the previous translator;
    // nothing happens when no such file exists.
    static void loadTranslation(const QString &language);
    // Makes the box editable with a completer over items matching anywhere in an item.
    static void setCompleter(QComboBox *box, const QStringList &items);
    static void setApplicationFont(int pixelSize);
    // Registers the font file unless its family is known; a font of the family (or the default).
    static QFont addFont(const QString &fontFile, const QString &family);
    // The colours of the tags "TextColor:", "PanelColor:", "BorderColor:", "NormalColorStart:",
    // "NormalColorEnd:", "DarkColorStart:", "DarkColorEnd:", "HighColor:"; absent tags leave
    // their out-parameter as it was.
    static void getQssColor(const QString &qss, QString &textColor, QString &panelColor, QString &borderColor,
                            QString &normalColorStart, QString &normalColorEnd, QString &darkColorStart,
                            QString &darkColorEnd, QString &highColor);
    static void setStyleWithColors(const QString &path, QString &textColor, QString &panelColor,
                                   QString &borderColor, QString &normalColorStart, QString &normalColorEnd,
                                   QString &darkColorStart, QString &darkColorEnd, QString &highColor);
    // The palette colour at offset 20 and the text colour at offset 49 of the sheet.
    static void setStyleWithPalette(const QString &path, QString &paletteColor, QString &textColor);

    // The translator installed by loadTranslation; null at start.
    static QTranslator *translator;

    // ---- Desktop, file-dialog and text utilities (QUIHelperDesktop.cpp) ----

    // The cursor's screen: the one whose geometry holds the mouse cursor, else the first.
    static int screenIndex();
    static QRect screenRect(bool available = true);
    static int screenWidth();
    static int screenHeight();
    static QSize screenSize();
    static void moveToCenter(QWidget *widget);
    // Centres and shows the widget; one that does not fit the available area is maximised.
    static void showForm(QWidget *widget);
    static void setFramelessForm(QWidget *widget, bool tool = false, bool top = true, bool menu = true);

    // Modal file dialogs; the empty text when cancelled.
    static QString getFolderName(const QString &dir = QString(), bool native = false, int width = 900,
                                 int height = 600);
    static QString getFileName(const QString &filter, const QString &dir = QString(),
                               const QString &file = QString(), bool native = false, int width = 900,
                               int height = 600);
    static QString getSaveName(const QString &filter, const QString &dir = QString(),
                               const QString &file = QString(), bool native = false, int width = 900,
                               int height = 600);
    static void initFileDialog(QFileDialog *dialog, const QString &title, const QString &acceptName,
                               const QString &dir, bool native, int width, int height);
    static QString execFileDialog(QFileDialog *dialog);

    // False for an empty or unreadable file or one with a key line "key=" without a value.
    static bool checkIniFile(const QString &path);
    // checkIniFile of configFile without the log line; a failed check makes a new one.
    static bool checkConfig();
    static void newConfig();
    static void readConfig();
    static void writeConfig();
    // The ini file of checkConfig, relative to the working folder.
    static QString configFile;

    static QList<int> messageTypes;
    static QStringList messageKinds;
    static QStringList messageColors;
    // Appends "时间[HH:mm:ss zzz] <kind>: <data>" in the type's colour, emptying the view first
    // when currentCount reached maxCount; returns the line (empty when cleared or paused).
    static QString appendMessage(QTextEdit *view, int type, const QString &data, int maxCount,
                                 int &currentCount, bool clear = false, bool pause = false);
    // The text before its first "."; when longer than maxLen, its first leftLen characters,
    // middle and its last rightLen characters.
    static QString elideText(const QString &text, int maxLen, int leftLen, int rightLen,
                             const QString &middle);
    static quint8 sumChecksum(const QByteArray &data);
    static quint8 xorChecksum(const QByteArray &data);
    // Each character XOR the key (keys at or above 127 count as 127); "@String(...)" is unwrapped.
    static QString xorText(const QString &text, char key);
    static QList<QColor> colorList();
    static QStringList colorNames();
    static QColor randomColor();
};
