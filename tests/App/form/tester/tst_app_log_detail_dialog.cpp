// The log detail dialog: the source file a message names, looked up in the working folder,
// the folder above the program's and its src/ folder; copying the whole message.
#include "LaunchRecorders.h"
#include "TestMain.h"
#include "form/tester/LogDetailDialog.h"
#include "util/AppHelper.h"

#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

using namespace KelvarinTest;

class TestLogDetailDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_tag;
    QStringList m_madeFolders;

    QString base() const { return QDir::cleanPath(AppHelper::getAppDir() + QStringLiteral("/..")); }
    // "cwd:", "base:" or "src:" followed by a path below that folder.
    QString place(const QString &spec) const
    {
        const int colon = spec.indexOf(QLatin1Char(':'));
        const QString where = spec.left(colon);
        const QString rest = spec.mid(colon + 1).arg(m_tag);
        const QString root = where == QLatin1String("cwd")    ? QDir::currentPath()
                             : where == QLatin1String("base") ? base()
                                                              : base() + QStringLiteral("/src");
        return QDir::cleanPath(root + QLatin1Char('/') + rest);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir::setCurrent(m_dir.path());
        m_tag = QStringLiteral("ld_%1").arg(QCoreApplication::applicationPid());
        m_madeFolders << base() + QLatin1Char('/') + m_tag << base() + QStringLiteral("/src/") + m_tag;
    }
    void cleanupTestCase()
    {
        for (const QString &folder : qAsConst(m_madeFolders))
            QDir(folder).removeRecursively();
    }

    void sourceFile_data()
    {
        QTest::addColumn<QStringList>("files");   // made as files
        QTest::addColumn<QStringList>("folders"); // made as folders
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected"); // a place, or empty
        QTest::newRow("log call with backslashes")
            << QStringList{"cwd:%1/call/Widget.cpp", "cwd:%1/call/other.h"} << QStringList()
            << "[INFO  2024-05-06T07:08:09.123 ] (%1/call/other.h:3) %1\\call\\Widget.cpp @ 120 started"
            << "cwd:%1/call/Widget.cpp";
        QTest::newRow("parent parts dropped")
            << QStringList{"src:%1/up/Main.cpp"} << QStringList()
            << "[ERROR 2024-05-06T07:08:09.123 ] ..\\..\\src\\%1\\up\\Main.cpp @ 7 failed"
            << "base:src/%1/up/Main.cpp";
        QTest::newRow("working folder first")
            << QStringList{"cwd:%1/order/a.cpp", "base:%1/order/a.cpp", "src:%1/order/a.cpp"} << QStringList()
            << "crash at %1/order/a.cpp:12"
            << "cwd:%1/order/a.cpp";
        QTest::newRow("base before its src") << QStringList{"base:%1/order2/b.h", "src:%1/order2/b.h"}
                                             << QStringList() << "in %1/order2/b.h(40)"
                                             << "base:%1/order2/b.h";
        QTest::newRow("src last") << QStringList{"src:%1/order3/c.cc"} << QStringList()
                                  << "[%1/order3/c.cc:5]"
                                  << "src:%1/order3/c.cc";
        QTest::newRow("folder skipped")
            << QStringList{"base:%1/dir/d.cpp"} << QStringList{"cwd:%1/dir/d.cpp"} << "see %1/dir/d.cpp"
            << "base:%1/dir/d.cpp";
        QTest::newRow("longer extension")
            << QStringList{"cwd:%1/ext/name.c"} << QStringList() << "token %1/ext/name.cx here"
            << "cwd:%1/ext/name.c";
        QTest::newRow("nothing found") << QStringList() << QStringList() << "no %1/none/x.hpp file"
                                       << "";
        QTest::newRow("no location") << QStringList() << QStringList() << "plain text only"
                                     << "";
    }
    void sourceFile()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        for (const QString &spec : qAsConst(folders))
            QVERIFY(QDir().mkpath(place(spec)));
        for (const QString &spec : qAsConst(files)) {
            const QString file = place(spec);
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
        }
        LogDetailDialog dialog(message.arg(m_tag));
        auto *open = dialog.findChild<QPushButton *>(QStringLiteral("openSourceButton"));
        QVERIFY(open);
        const QString want = expected.isEmpty() ? QString() : place(expected);
        QCOMPARE(dialog.storedSourceFilePath(), want);
        QCOMPARE(dialog.sourceFilePath(), want);
        QCOMPARE(open->isHidden(), want.isEmpty());
        QCOMPARE(open->isEnabled(), !want.isEmpty());
        if (!want.isEmpty()) {
            UrlRecorder urls;
            open->click();
            QCOMPARE(urls.urls, QList<QUrl>{QUrl::fromLocalFile(want)});
        }
    }

    void form()
    {
        LogDetailDialog dialog(QStringLiteral("message"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("日志详情"));
        auto *text = dialog.findChild<QTextEdit *>(QStringLiteral("textEdit"));
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->lineWrapMode(), QTextEdit::WidgetWidth);
        const QFontMetrics metrics(dialog.font());
        QCOMPARE(dialog.size(), QSize(80 * metrics.horizontalAdvance(QLatin1Char('X')),
                                      20 * (metrics.ascent() + metrics.descent())));
        dialog.show();
        dialog.findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // Copy takes the whole message, whatever is selected.
    void copyTakesTheWholeMessage()
    {
        const QString message = QStringLiteral("[time]\n[source]\n[ERROR]\n\n第一行\n second line");
        LogDetailDialog dialog(message);
        auto *text = dialog.findChild<QTextEdit *>(QStringLiteral("textEdit"));
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(1);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        dialog.findChild<QPushButton *>(QStringLiteral("copyButton"))->click();
        QCOMPARE(QApplication::clipboard()->text(QClipboard::Clipboard), message);
    }
};

KELVARIN_TEST_MAIN(TestLogDetailDialog)
#include "tst_app_log_detail_dialog.moc"
