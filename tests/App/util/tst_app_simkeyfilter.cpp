#include "LogCapture.h"
#include "TestMain.h"
#include "util/SimKeyFilter.h"

#include <QKeyEvent>
#include <QWidget>

namespace SimKeyFilterTest {

// A widget that counts the key events that reach it.
class KeyTarget : public QWidget
{
public:
    int presses = 0;
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++presses; }
    void keyReleaseEvent(QKeyEvent *) override { ++releases; }
};

} // namespace SimKeyFilterTest

class TestSimKeyFilter : public QObject
{
    Q_OBJECT
private slots:
    void chords_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("blocked");
        const int cas = int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        const int blockedKeys[] = {Qt::Key_P, Qt::Key_Y, Qt::Key_Z, Qt::Key_X,
                                   Qt::Key_G, Qt::Key_A, Qt::Key_V, Qt::Key_B};
        for (int key : blockedKeys)
            QTest::addRow("ctrl+alt+shift+%c", key) << key << cas << true;
        QTest::newRow("ctrl+alt+shift+U") << int(Qt::Key_U) << cas << false;
        QTest::newRow("ctrl+alt+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::AltModifier) << false;
        QTest::newRow("keypad flag") << int(Qt::Key_Z) << int(cas | Qt::KeypadModifier) << false;
        QTest::newRow("meta too") << int(Qt::Key_Z) << int(cas | Qt::MetaModifier) << false;
        QTest::newRow("plain Z") << int(Qt::Key_Z) << 0 << false;
    }

    void chords()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, blocked);
        SimKeyFilterTest::KeyTarget view;
        SimKeyFilter filter;
        view.installEventFilter(&filter);
        KelvarinTest::LogCapture log(QsLogging::DebugLevel);

        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QCoreApplication::sendEvent(&view, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers));
        QCoreApplication::sendEvent(&view, &release);

        QCOMPARE(view.presses, blocked ? 0 : 1);
        QCOMPARE(view.releases, 1); // releases always pass
        QCOMPARE(log.linesWith(QStringLiteral("Blocked 云电脑鼠标固件发送键值")).size(), blocked ? 1 : 0);
    }
};

KELVARIN_TEST_MAIN(TestSimKeyFilter)
#include "tst_app_simkeyfilter.moc"
