#include "TestMain.h"
#include "qui/control/ClickableLabel.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

bool writeText(const QString &path, const QByteArray &text,
               QFile::Permissions permissions = QFile::Permissions())
{
    QFile file(path);
    if (!file.open(QFile::WriteOnly | QFile::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

} // namespace

class TestClickableLabel : public QObject
{
    Q_OBJECT
private slots:
    void pressesOfOneButtonClick_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("clicks");
        QTest::newRow("left") << int(Qt::LeftButton) << int(Qt::LeftButton) << 1;
        QTest::newRow("right") << int(Qt::RightButton) << int(Qt::RightButton) << 1;
        QTest::newRow("middle") << int(Qt::MiddleButton) << int(Qt::MiddleButton) << 1;
        QTest::newRow("left with right held")
            << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton) << 0;
        QTest::newRow("back") << int(Qt::BackButton) << int(Qt::BackButton) << 0;
        QTest::newRow("forward") << int(Qt::ForwardButton) << int(Qt::ForwardButton) << 0;
    }

    void pressesOfOneButtonClick()
    {
        QFETCH(int, button);
        QFETCH(int, held);
        QFETCH(int, clicks);
        ClickableLabel label;
        label.setText(QStringLiteral("link"));
        label.setCustomData(42);
        QSignalSpy clicked(&label, &ClickableLabel::clicked);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::MouseButton(button),
                          Qt::MouseButtons(held), Qt::NoModifier);
        QApplication::sendEvent(&label, &press);
        QCOMPARE(clicked.size(), clicks);
        QCOMPARE(label.customData().toInt(), 42);
    }

    void realClickOnTheDisplay()
    {
        ClickableLabel label;
        label.setText(QStringLiteral("click me"));
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QSignalSpy clicked(&label, &ClickableLabel::clicked);
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(!ClickableLabel().customData().isValid());
    }

    // The desktop's handler for text files is a recorder made the default with xdg-mime in the
    // test's own XDG folders.
    void filePathOpensTheFile()
    {
        if (qgetenv("DISPLAY").isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("file")).isEmpty())
            QSKIP("needs an X display, xdg-utils and file");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString record = dir.filePath(QStringLiteral("opened.txt"));
        const QString recorder = dir.filePath(QStringLiteral("recorder.sh"));
        QVERIFY(
            writeText(recorder,
                      QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                          .arg(record)
                          .toUtf8(),
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString applications = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                     QStringLiteral("/applications");
        QVERIFY(QDir().mkpath(applications));
        QVERIFY(writeText(applications + QStringLiteral("/kelvarin-open-recorder.desktop"),
                          QStringLiteral("[Desktop Entry]\nType=Application\nName=Open recorder\nExec=%1 %f\n"
                                         "MimeType=text/plain;\nNoDisplay=true\n")
                              .arg(recorder)
                              .toUtf8()));
        QCOMPARE(
            QProcess::execute(QStringLiteral("xdg-mime"),
                              {QStringLiteral("default"), QStringLiteral("kelvarin-open-recorder.desktop"),
                               QStringLiteral("text/plain")}),
            0);

        // Characters that mean something in a URL stay part of the file name.
        const QString document = dir.filePath(QStringLiteral("notes #1 50%?.txt"));
        QVERIFY(writeText(document, "plain text\n"));
        ClickableLabel label;
        label.setText(QStringLiteral("notes"));
        label.setFilePath(document);
        QSignalSpy clicked(&label, &ClickableLabel::clicked);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &press);
        QCOMPARE(clicked.size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
        QFile opened(record);
        QVERIFY(opened.open(QFile::ReadOnly));
        QCOMPARE(QString::fromUtf8(opened.readAll()).trimmed(), document);
    }
};

int main(int argc, char *argv[])
{
    KelvarinTest::isolateUserFolders();
    // The generic desktop: files open through xdg-open and the user's xdg-mime defaults.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "BROWSER", "DEFAULT_BROWSER"})
        qunsetenv(name);
    QApplication app(argc, argv);
    TestClickableLabel tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_app_clickablelabel_x11.moc"
