#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QTime;

class WebMainWindow;

// The process-wide application helper: data folder, program folder, main window
// and file helpers. Created on first use and never deleted.
class AppHelper : public QObject
{
    Q_OBJECT
public:
    static AppHelper *getInstance();

    void setMainWindow(WebMainWindow *window);
    WebMainWindow *mainWindow() const;

    // The folder below which everything the program keeps lies, without a
    // trailing slash. Decided on the first call and fixed for the run.
    static QString GetAppDataPath();
    // The data folder rule: the program folder when "/config/kelvarin.ini" lies
    // below it, otherwise the per-user location with its last occurrence of the
    // application name replaced by "zarn".
    static QString dataFolderFor(const QString &appDir, const QString &userDataLocation,
                                 const QString &applicationName);
    // The folder of the program's executable (forward slashes, no trailing slash).
    static QString getAppDir();

    static void makeDirIfMissing(const QString &path);
    static void makeAppDataDir(const QString &relativePath);
    // Removes the folder with its content except the entries named in the
    // comma-separated exclusion text; true when nothing failed.
    static bool removeDir(const QString &path, const QString &excludedNames);
    static bool removeAppDataDir(const QString &relativePath, const QString &excludedNames);
    static bool removeFile(const QString &path);
    // Replaces the file's content atomically: either the whole new content or the
    // old file remains. False when the file could not be written.
    static bool writeFile(const QString &path, const QByteArray &bytes);

    // ---- Text, pattern, identifier and random helpers (AppHelperText.cpp) ----

    // Whole-text checks. isMobileNumber: eleven digits of a mainland mobile number.
    static bool isEmail(const QString &text);
    static bool isMobileNumber(const QString &text);
    // An optional "-" and decimal digits, nothing else.
    static bool isInteger(const QString &text);
    // isInteger, optionally followed by "." and decimal digits; no exponent, no "+", no blanks.
    static bool isDecimalNumber(const QString &text);
    // The name occurs anywhere in "fromNe,pageIndex,pageSize,totalCount,pageCount,paged".
    static bool isPageField(const QString &fieldName);

    // Punctuation: the full-width comma, question and exclamation marks, the ideographic full
    // stop and the ASCII , . ? ! characters.
    // Drops the first character when it is punctuation.
    static QString removeLeadingPunctuation(const QString &text);
    // Drops every punctuation character.
    static QString removePunctuation(const QString &text);
    static QString join(const QStringList &list, const QString &separator);

    // A random UUID, 36 lower-case characters without braces.
    static QString createUuid();
    // From bytes b0..b7: b5 b4 b3 b2 "-" b7 b6 as upper-case hexadecimal pairs (13 characters).
    // The empty text when fewer than eight bytes are given.
    static QString formatHexId(const unsigned char *bytes, int size);

    // A uniformly drawn whole number between low and high, each end included when its flag is
    // set; an empty interval gives its lowest member.
    static double randomIndex(int low, int high, bool includeLow, bool includeHigh);
    // Milliseconds drawn between the busy bounds during the busy windows of the local time of
    // day (09:00-10:00 and 14:00-14:30, ends included), otherwise between the normal bounds.
    static int randomDelayMs(int minimum, int maximum, int busyMinimum, int busyMaximum);
    static int randomDelayMs(int minimum, int maximum, int busyMinimum, int busyMaximum,
                             const QTime &timeOfDay);
    static bool isBusyTime(const QTime &timeOfDay);

    // ---- end of text helpers ----

    // ---- Text encryption (AppHelperCrypto.cpp) ----
    // AES-192-ECB with PKCS#7 under a 24-byte key, carried as Base64. An empty result means the
    // key was not 24 bytes long or the input was not a whole, well-padded UTF-8 cipher text.

    // Encrypts under the installation's text key.
    static QString encryptText(const QString &plainText);
    static QString decryptText(const QString &encryptedText);
    // Encrypts under the UTF-8 bytes of the given key.
    static QString encryptTextWithKey(const QString &plainText, const QString &key);
    // Repeating-key XOR of the text's UTF-8 bytes; an empty key gives the empty text.
    QString xorWithKey(const QString &text, const QString &key) const;
    // The text key: the setting "/Setting/TextKey", by default the installation's key.
    static QString textKey();
    // ---- end of text encryption ----

private:
    AppHelper() = default;

    WebMainWindow *m_mainWindow = nullptr;
    QString m_appDataPath;
};
