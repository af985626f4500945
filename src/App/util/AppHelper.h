#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGui/qwindowdefs.h>

#include <functional>

class QFile;
class QScreen;
class QTime;
class WebMainWindow;
struct NetworkInterfaceEntry;

// The process-wide application helper: data folder, program folder, main window
// and file helpers. Created on first use and never deleted.
class AppHelper : public QObject
{
    Q_OBJECT
public:
    static AppHelper *getInstance();

    void setMainWindow(WebMainWindow *window);
    WebMainWindow *mainWindow() const;
    // The main window as the object that takes calls by name (the main window registers itself;
    // tests register a recorder). Any thread may read it.
    void setMainWindowObject(QObject *window);
    QObject *mainWindowObject() const;
    // Invokes the registered main window's slot of that name queued, without an argument or
    // with the text; false (with a debug line) when none is registered or it lacks the slot.
    static bool invokeMainWindow(const char *method);
    static bool invokeMainWindow(const char *method, const QString &argument);
    static bool invokeMainWindow(const char *method, bool argument);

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
    // What GetAppDataPath() will give, found before the application object exists (the
    // application name set beforehand); empty when the program's path cannot be read.
    static QString dataFolderBeforeApplication();

    // Makes the folder and the missing ones above it, each readable by the user alone.
    static void makeDirIfMissing(const QString &path);
    // When the folder grants group or others anything, takes that from it and from every entry
    // below it (links left alone); the number of entries narrowed.
    static int restrictToOwner(const QString &path);
    static void makeAppDataDir(const QString &relativePath);
    // Removes the folder with its content except the entries named in the
    // comma-separated exclusion text; true when nothing failed.
    static bool removeDir(const QString &path, const QString &excludedNames);
    static bool removeAppDataDir(const QString &relativePath, const QString &excludedNames);
    static bool removeFile(const QString &path);
    // A name beside path to write a new file under before renameToNewFile gives it its place.
    static QString scratchFileFor(const QString &path);
    // Moves the written file from to path, or, when a file holds that name, to the first free of
    // "<name>-2.<ext>", "<name>-3.<ext>", ...: the move never replaces a file, also not one
    // another save moves there at the same time. The final path; empty, with from removed, when
    // the move fails or a folder holds the name.
    static QString renameToNewFile(const QString &from, const QString &path);
    // Replaces the file's content atomically: either the whole new content or the
    // old file remains. False when the file could not be written. With permissions, they are
    // set on the temporary file before anything is written to it, so the file never appears with
    // a wider mode (secrets are written with ReadOwner | WriteOwner).
    static bool writeFile(const QString &path, const QByteArray &bytes,
                          QFileDevice::Permissions permissions = {});

    // ---- Text, pattern, identifier and random helpers (AppHelperText.cpp) ----

    // Whole-text checks. isMobileNumber: eleven digits of a mainland mobile number.
    static bool isEmail(const QString &text);
    static bool isMobileNumber(const QString &text);
    // Whether an outside text may name a file in a folder of the program: 1 to 64 of the
    // characters A-Z a-z 0-9 "_" "-" ".", not starting with ".". Nothing else becomes a file name.
    static bool isSafeFileName(const QString &text);
    // An outside text reduced to one file-name component: letters and digits of any script,
    // "_", "-", "." and inner blanks stay, every other character becomes "_", at most 64
    // characters; a text of dots only becomes "_" per dot. Empty stays empty.
    static QString toSafeFileName(const QString &text);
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

    // ---- Server addresses, network identity and proxy choice (AppHelperNet.cpp) ----

    // The base of every request to the maker's server API, ending with "/api/": the
    // scheme of /Setting/ApiScheme and the host of /Setting/AppServer (the installation's
    // host when that is empty).
    static QString getApiBaseUrl();
    // The base of the transfer server, ending with "/": the scheme of /Setting/ApiScheme and
    // the host of transferServerHost().
    static QString getTransferBaseUrl();
    // The setting /Setting/TransferServer, the installation's host when that is empty.
    static QString transferServerHost();

    // The hardware address identifying this computer (six upper-case hex pairs joined
    // by ":"), or empty with a WARN line.
    static QString getMacAddress();
    // The identity rule over a list of interfaces in platform order: among those up and
    // running and not loopback, the first backed by a real device, else the first of
    // them; its address even when empty.
    static QString chooseMacAddress(const QVector<NetworkInterfaceEntry> &interfaces);

    // What the proxy choice needs of the running program.
    struct ProxyRunState
    {
        // 0 not decided, 1 mainland China, 2 elsewhere.
        int area = 0;
        // A device is current and its family routes connections through the proxy.
        bool deviceUsesProxy = false;
    };
    using ProxyRunStateSource = std::function<ProxyRunState()>;
    // Without a source of its own the state comes from the run-time registries
    // (RunEnv::area and the current device's product); tests install their own.
    static void setProxyRunStateSource(ProxyRunStateSource source);

    // Target region: 0 a service inside mainland China, 1 one outside it. The proxy of
    // the settings when the user sits on the other side of the border and the current
    // device's family uses the proxy; otherwise empty (a direct connection).
    static QString proxyServerFor(int target);
    static QString chooseProxyServer(int target, const ProxyRunState &state, const QString &proxyServer);
    // "host:port" of a proxy text for log lines; user names and passwords never appear.
    static QString proxyLogText(const QString &proxy);

    // Receives a usable custom proxy: host, port, user name, password.
    using CustomProxyCallback =
        std::function<void(const QString &host, int port, const QString &user, const QString &password)>;
    // Checks the user's proxy text "host:port:user:password" and, when it is usable,
    // calls the callback (when given) once on this thread. True when it is usable;
    // otherwise false and, when the text is set but refused, the reason in *error
    // (a user name or password containing ":" cannot be stored in this form).
    static bool validateCustomProxy(CustomProxyCallback callback, QString *error = nullptr);
    // The checks of a custom proxy's parts: a host name or an IPv4 address; a decimal port from 1
    // to 65535 (0 for anything else).
    static bool isValidProxyHost(const QString &host);
    static int proxyPortOf(const QString &text);
    static bool validateCustomProxy(const QString &proxyText, CustomProxyCallback callback,
                                    QString *error = nullptr);

    // ---- Programs, schemes, local paths and processes (AppHelperProcess.cpp) ----

    // Starts getAppDir() + relativePath (beginning with "/") as a detached process unless
    // a process of that executable name runs. False when the program could not be started.
    static bool callProgram(const QString &relativePath);
    // Hands the URL of "start <url>" to the handler registered for its scheme; false when the
    // command holds no URL or no handler took it.
    static bool openScheme(const QString &command);
    // The one launcher of programs, files, folders and addresses; no shell ever sees a text.
    // Opens a local file or folder with the desktop's default handler; false when none took it.
    static bool openLocalPath(const QString &path);
    // Starts the program detached with exactly these arguments; false when it could not start
    // (not found, not executable).
    static bool startProgram(const QString &program, const QStringList &arguments = QStringList());
    // Starts the path as a program when it is a regular executable file, otherwise opens it
    // with the desktop's handler. An empty path does nothing (false).
    static bool openProgramOrPath(const QString &path);
    // A web address without "http://" or "https://" gets "http://" in front; the desktop's
    // handler opens it. False for an empty or invalid address or when no handler took it.
    static bool openWebAddress(const QString &address);
    // Whether the path names a regular file this user may execute.
    static bool isExecutableFile(const QString &path);
    // Whether the cloud-desktop client runs and owns the foreground window.
    static bool isCTYunForground();
    // The id of the first process whose executable file name equals the name, ignoring
    // case; 0 when none runs or the process list cannot be read.
    static qint64 findProcessId(const QString &executableName);

    // ---- Screens (AppHelperScreen.cpp) ----

    // The screen containing the point (the cursor position when null); the primary screen
    // for the origin and for points outside 0..1000000; null when no screen contains it.
    static QScreen *getCurrentScreen(const QPoint *point = nullptr);
    // The rectangle of the window (0: the screen itself; -1 reaches to the edge) on the
    // screen under the cursor; a null image when there is no such screen.
    static QImage grabScreenImage(WId window, int x, int y, int width, int height);

    // ---- Raw-audio dump files (AppHelperRawDump.cpp) ----

    // Dump ids: 0 the device's SBC stream (".sbc"), 1 the decoded PCM (".pcm"); other ids
    // get no extension. All four may be called from any thread.
    // Opens "/record/rawdata/<name><ext>" below the data folder, made afresh and owner-only
    // (0600), when /Debug/EnableRawFileSave is on or forRun is set (a run that dumps whatever the
    // setting says, the voice test's); an empty name gives the local time "yyyy-MM-dd-hhmmss",
    // and a name is kept to one file-name component. A file already open for the id is closed
    // first.
    static void openRawDataFile(int id, const QString &name, bool forRun = false);
    // Appends the bytes: the count written, or -1 when the setting is off (for a file not
    // opened for its run), no file is open for the id, or the write fails.
    static qint64 writeRawDataFile(int id, const QByteArray &bytes);
    // The open file of the id, or null. The object stays valid until the event loop of
    // the thread that opened it runs after closeRawDataFiles().
    static QFile *rawDataFile(int id);
    // Writes out what the open dumps hold buffered, so that readers of the files see it all.
    static void flushRawDataFiles();
    // Closes every dump; later writes return -1.
    static void closeRawDataFiles();
    // ---- end of network, process, screen and raw-dump helpers ----

private:
    AppHelper() = default;

    static bool invokeMainWindow(const char *method, const QString *argument);

    WebMainWindow *m_mainWindow = nullptr;
    mutable QMutex m_mainWindowMutex;
    QPointer<QObject> m_mainWindowObject;
    QString m_appDataPath;

    // Raw-audio dumps: writes come from audio threads, open and close from the GUI thread.
    QMutex m_rawDataMutex;
    QMap<int, QFile *> m_rawDataFiles;
    QMap<int, bool> m_rawDataForRun; // the files opened whatever the setting says
};
