#include "LogCapture.h"
#include "TestMain.h"
#include "qui/QUIHelper.h"
#include "util/IconHelper.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextEdit>
#include <QTimer>

using KelvarinTest::LogCapture;

class TestQUIHelper : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QPalette m_palette;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QFile::WriteOnly | QFile::Truncate) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_palette = QApplication::palette();
        initWidgetKitResources();
    }

    void cleanup()
    {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(m_palette);
    }

    void utf8Codec()
    {
        QUIHelper::setUtf8Codec(false);
        QUIHelper::setUtf8Codec(true);
        QCOMPARE(QTextCodec::codecForLocale()->name(), QByteArray("UTF-8"));
    }

    void styleSheetFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<int>("warnings");
        const QColor kept; // invalid: the palette stays as it was
        QTest::newRow("palette rule") << QByteArray("QPalette{background:#F3F3F3;}QLabel{color:red;}")
                                      << QStringLiteral("QPalette{background:#F3F3F3;}QLabel{color:red;}")
                                      << QColor(QStringLiteral("#F3F3F3")) << 0;
        QTest::newRow("no palette rule")
            << QByteArray("QLabel{color:red;}") << QStringLiteral("QLabel{color:red;}") << kept << 0;
        QTest::newRow("zero byte cuts the sheet")
            << QByteArray("QPalette{background:#102030;}\0QLabel{color:red;}", 48)
            << QStringLiteral("QPalette{background:#102030;}") << QColor(QStringLiteral("#102030")) << 0;
        QTest::newRow("palette rule spaced otherwise")
            << QByteArray("QPalette { background: #F3F3F3; }")
            << QStringLiteral("QPalette { background: #F3F3F3; }") << kept << 1;
    }

    void styleSheetFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, sheet);
        QFETCH(QColor, window);
        QFETCH(int, warnings);
        const QColor before = QApplication::palette().color(QPalette::Window);
        LogCapture log(QsLogging::WarnLevel);
        QUIHelper::applyStyleSheetFile(writeFile(QStringLiteral("style.css"), content));
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(QApplication::palette().color(QPalette::Window), window.isValid() ? window : before);
        QCOMPARE(log.lines().size(), warnings);
    }

    void missingStyleSheetChangesNothing()
    {
        qApp->setStyleSheet(QStringLiteral("QLabel{}"));
        QUIHelper::applyStyleSheetFile(m_dir.filePath(QStringLiteral("missing.css")));
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel{}"));
    }

    void styleColours()
    {
        const QString path = writeFile(QStringLiteral("colours.css"),
                                       "QPalette{background:#F3F3F3;}QLabel,QFrame{color:#111111;}"
                                       "/*TextColor:#111111 PanelColor:#222222 HighColor:#888888*/");
        QString text, panel, border = QStringLiteral("unset"), normalStart, normalEnd, darkStart, darkEnd,
                             high;
        QUIHelper::setStyleWithColors(path, text, panel, border, normalStart, normalEnd, darkStart, darkEnd,
                                      high);
        QCOMPARE(text, QStringLiteral("#111111"));
        QCOMPARE(panel, QStringLiteral("#222222"));
        QCOMPARE(high, QStringLiteral("#888888"));
        QCOMPARE(border, QStringLiteral("unset"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#222222")));

        QString paletteColor, textColor;
        QUIHelper::setStyleWithPalette(path, paletteColor, textColor);
        QCOMPARE(paletteColor, QStringLiteral("#F3F3F3"));
        QCOMPARE(textColor, QStringLiteral("#111111"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#F3F3F3")));
    }

    void missingTranslationKeepsTheTranslator()
    {
        QUIHelper::loadTranslation(QStringLiteral("xx_none"));
        QCOMPARE(QUIHelper::translator, nullptr);
    }

    void completerMatchesAnywhere()
    {
        QComboBox box;
        QUIHelper::setCompleter(&box, {QStringLiteral("Chinese"), QStringLiteral("English")});
        QVERIFY(box.isEditable());
        QCompleter *completer = box.completer();
        QVERIFY(completer);
        QCOMPARE(completer->parent(), &box);
        QCOMPARE(completer->filterMode(), Qt::MatchContains);
        completer->setCompletionPrefix(QStringLiteral("lish"));
        QCOMPARE(completer->completionCount(), 1);
        QCOMPARE(completer->currentCompletion(), QStringLiteral("English"));
    }

    void applicationFont()
    {
        const QFont before = QApplication::font();
        QUIHelper::setApplicationFont(15);
        QCOMPARE(QApplication::font().family(), QStringLiteral("MicroSoft Yahei"));
        QCOMPARE(QApplication::font().pixelSize(), 15);
        QApplication::setFont(before);
    }

    void addFontRegistersOnce()
    {
        const QString file = QStringLiteral(":/resource/font/iconfont.ttf");
        QCOMPARE(QUIHelper::addFont(file, QStringLiteral("iconfont")).family(), QStringLiteral("iconfont"));
        LogCapture log(QsLogging::DebugLevel);
        QCOMPARE(QUIHelper::addFont(m_dir.filePath(QStringLiteral("none.ttf")), QStringLiteral("nofamily"))
                     .family(),
                 QFont().family());
        QCOMPARE(log.linesWith(QStringLiteral("load nofamily error")).size(), 1);
    }

    void checkIniFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("missingKey");
        QTest::newRow("group and two signs")
            << QByteArray("[BaseConfig]\r\nkey=a=b\r\nname=x\r\n") << true << QString();
        QTest::newRow("no key lines") << QByteArray("[BaseConfig]\n") << true << QString();
        QTest::newRow("key without value")
            << QByteArray("[BaseConfig]\nname=x\nport=\nnext=1\n") << false << QStringLiteral("port");
        QTest::newRow("CR LF after the sign") << QByteArray("host=\r\n") << false << QStringLiteral("host");
        QTest::newRow("empty file") << QByteArray() << false << QString();
    }

    void checkIniFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, complete);
        QFETCH(QString, missingKey);
        LogCapture log(QsLogging::DebugLevel);
        QCOMPARE(QUIHelper::checkIniFile(writeFile(QStringLiteral("check.ini"), content)), complete);
        const QStringList lines = log.linesWith(QStringLiteral("ini node no value"));
        QCOMPARE(lines.size(), missingKey.isEmpty() ? 0 : 1);
        if (!missingKey.isEmpty())
            QVERIFY(lines.first().contains(missingKey));
        QVERIFY(!QUIHelper::checkIniFile(m_dir.filePath(QStringLiteral("missing.ini"))));
    }

    void checkConfigMakesANewOne()
    {
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QFile::remove(QUIHelper::configFile);
        QVERIFY(!QUIHelper::checkConfig());
        QVERIFY(writeFile(QUIHelper::configFile, "[BaseConfig]\nkey=1\n") != QString());
        QVERIFY(QUIHelper::checkConfig());
        QDir::setCurrent(previous);
    }

    void appendMessage()
    {
        QTextEdit view;
        int count = 2;
        view.append(QStringLiteral("old line"));
        const QString line = QUIHelper::appendMessage(&view, 3, QStringLiteral("bad\r\nframe"), 2, count);
        QVERIFY(QRegularExpression(QStringLiteral("^时间\\[\\d\\d:\\d\\d:\\d\\d \\d{3}\\] 错误: badframe$"))
                    .match(line)
                    .hasMatch());
        QCOMPARE(count, 1);
        QCOMPARE(view.toPlainText(), line);
        QCOMPARE(view.textColor(), QColor(QStringLiteral("#FA8359")));

        QVERIFY(QUIHelper::appendMessage(&view, 9, QStringLiteral("x"), 2, count)
                    .contains(QStringLiteral("] : x")));
        QCOMPARE(count, 2);
        QCOMPARE(QUIHelper::appendMessage(&view, 0, QStringLiteral("y"), 2, count, false, true), QString());
        QCOMPARE(count, 2);
        QCOMPARE(QUIHelper::appendMessage(&view, 0, QStringLiteral("z"), 2, count, true), QString());
        QCOMPARE(count, 0);
        QVERIFY(view.toPlainText().isEmpty());
    }

    void elideText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLen");
        QTest::addColumn<QString>("result");
        QTest::newRow("long name") << QStringLiteral("abcdefghij.txt") << 6 << QStringLiteral("ab...ij");
        QTest::newRow("short name") << QStringLiteral("abc.tar.gz") << 6 << QStringLiteral("abc");
        QTest::newRow("exactly max") << QStringLiteral("abcdef") << 6 << QStringLiteral("abcdef");
        QTest::newRow("no dot, long") << QStringLiteral("abcdefg") << 6 << QStringLiteral("ab...fg");
    }

    void elideText()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLen);
        QFETCH(QString, result);
        QCOMPARE(QUIHelper::elideText(text, maxLen, 2, 2, QStringLiteral("...")), result);
    }

    void checksums()
    {
        QByteArray data;
        for (int i = 0; i < 300; ++i)
            data.append(static_cast<char>(i));
        int sum = 0;
        for (int i = 0; i < 300; ++i)
            sum += i % 256;
        QCOMPARE(int(QUIHelper::sumChecksum(data)), sum % 256);
        QCOMPARE(int(QUIHelper::xorChecksum(QByteArray("\x0F\xF0\x01", 3))), 0xFE);
        QCOMPARE(int(QUIHelper::sumChecksum(QByteArray())), 0);
        QCOMPARE(int(QUIHelper::xorChecksum(QByteArray())), 0);
    }

    void xorText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain") << QStringLiteral("AB") << 1 << QStringLiteral("@C");
        QTest::newRow("key above 127") << QStringLiteral("A") << 200 << QString(QChar(127 ^ 'A'));
        QTest::newRow("key 127") << QStringLiteral("A") << 127 << QString(QChar(127 ^ 'A'));
        QTest::newRow("wrapped") << QStringLiteral("@String(AB)") << 1 << QStringLiteral("@C");
        QTest::newRow("wide character") << QString(QChar(0x4E2D)) << 5 << QString(QChar(5));
    }

    void xorText()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(QString, result);
        QCOMPARE(QUIHelper::xorText(text, static_cast<char>(key)), result);
        // Applying the same key again gives the text back (for codes up to 255).
        if (!text.startsWith(QLatin1String("@")) && text.at(0).unicode() < 256)
            QCOMPARE(QUIHelper::xorText(result, static_cast<char>(key)), text);
    }

    void chartColours()
    {
        const QList<QColor> colors = QUIHelper::colorList();
        QCOMPARE(colors.size(), 15);
        QCOMPARE(colors.first(), QColor(0, 176, 180));
        QCOMPARE(colors.last(), QColor(250, 170, 20));
        QCOMPARE(QUIHelper::colorNames().first(), QStringLiteral("#00b0b4"));
        for (int i = 0; i < 20; ++i)
            QVERIFY(colors.contains(QUIHelper::randomColor()));
    }

    void placement_data()
    {
        QTest::addColumn<int>("narrower");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("20 narrower") << 20 << false;
        QTest::newRow("19 narrower") << 19 << true;
    }

    void placement()
    {
        QFETCH(int, narrower);
        QFETCH(bool, maximised);
        const QRect area = QUIHelper::screenRect();
        QVERIFY(area.isValid());
        QCOMPARE(QUIHelper::screenSize(), area.size());
        QCOMPARE(QUIHelper::screenIndex(), 0);
        QWidget widget;
        widget.resize(area.width() - narrower, 100);
        QUIHelper::showForm(&widget);
        QVERIFY(widget.isVisible());
        QCOMPARE(widget.pos(), QPoint(area.left() + area.width() / 2 - widget.width() / 2,
                                      area.top() + area.height() / 2 - 50));
        if (maximised)
            QTRY_VERIFY(widget.isMaximized());
        QCoreApplication::processEvents();
        QCOMPARE(widget.isMaximized(), maximised);
    }

    void framelessForm()
    {
        QWidget widget;
        QUIHelper::setFramelessForm(&widget, true, true, false);
        QVERIFY(widget.property("form").toBool());
        QVERIFY(widget.property("canMove").toBool());
        QCOMPARE(widget.windowFlags(), Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    }

    void fileDialog()
    {
        const QString path = writeFile(QStringLiteral("pick.txt"), "x");
        QString title;
        QString accept;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            accept = dialog->labelText(QFileDialog::Accept);
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QCOMPARE(QUIHelper::getFileName(QStringLiteral("Text (*.txt)"), m_dir.path()), path);
        QCOMPARE(title, QStringLiteral("打开文件"));
        QCOMPARE(accept, QStringLiteral("选择(&S)"));

        QTimer::singleShot(0, [] {
            if (QWidget *dialog = QApplication::activeModalWidget())
                qobject_cast<QDialog *>(dialog)->reject();
        });
        QCOMPARE(QUIHelper::getSaveName(QString(), m_dir.path()), QString());
    }
};

KELVARIN_TEST_MAIN(TestQUIHelper)
#include "tst_app_quihelper.moc"
