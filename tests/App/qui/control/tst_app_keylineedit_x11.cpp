#include "TestMain.h"
#include "XDisplayTools.h"

#include "qui/Toast.h"
#include "qui/control/KeyLineEdit.h"
#include "systems/OsHelperWin.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

class TestKeyLineEditX11 : public QObject
{
    Q_OBJECT

    IOsHelper *os = nullptr;
    QWidget *window = nullptr;
    KeyLineEdit *edit = nullptr;
    QLineEdit *other = nullptr;
    QList<int> heard;

    bool listenerHeard(int virtualKey) const { return heard.contains(virtualKey); }

    // Sends a plain Q to the other edit and waits for it, so every key sent before was delivered.
    bool barrier()
    {
        const QString before = other->text();
        if (!XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("q")}))
            return false;
        return QTest::qWaitFor([&] { return other->text() != before; }, 5000);
    }

private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
        Toast::setSuppressed(true);
        os = OsHelperWin::getInstance();
        os->addKeyHookListener(QStringLiteral("keylineedit"),
                               [this](int message, int key, Qt::KeyboardModifiers) {
                                   if (message == 0x100)
                                       heard.append(key);
                                   return true;
                               });
        window = new QWidget;
        auto *layout = new QVBoxLayout(window);
        edit = new KeyLineEdit(window);
        other = new QLineEdit(window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window->resize(300, 100);
        QVERIFY(XDisplayTools::showAndFocus(window));
    }

    void cleanupTestCase()
    {
        if (os)
            os->removeKeyHookListener(QStringLiteral("keylineedit"));
        delete window;
    }

    void focusedEditTakesTheHookKeys()
    {
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QSignalSpy changed(edit, &KeyLineEdit::sigKeyChange);
        heard.clear();
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+alt+z")}));
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
        QCOMPARE(changed.at(0).at(1).toInt(), int(Qt::Key_Z));
        QVERIFY(!listenerHeard(0x5A));

        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        heard.clear();
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+alt+z")}));
        QTRY_VERIFY_WITH_TIMEOUT(listenerHeard(0x5A), 10000);
        QVERIFY(barrier());
        QCOMPARE(changed.size(), 1);
    }

    // A real Ctrl+F5 in function-key mode: the Ctrl press, then F5 with Ctrl held, is "Ctrl".
    void functionKeyModeTakesARealCtrlF5()
    {
        edit->setCombinationMode(false);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QSignalSpy changed(edit, &KeyLineEdit::sigKeyChange);
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+F5")}));
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty() && changed.last().at(1).toInt() == Qt::Key_F5, 10000);
        QCOMPARE(edit->text(), QStringLiteral("Ctrl"));
        QCOMPARE(edit->key(), int(Qt::Key_F5));
        QCOMPARE(changed.last().at(2).toString(), QStringLiteral("Ctrl"));
        edit->setCombinationMode(true);
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
    }

    void deletingAFocusedEditResumesTheHook()
    {
        auto *doomed = new KeyLineEdit(window);
        window->layout()->addWidget(doomed);
        doomed->show();
        doomed->setFocus();
        QTRY_VERIFY(doomed->hasFocus());
        delete doomed;
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        heard.clear();
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+alt+x")}));
        QTRY_VERIFY_WITH_TIMEOUT(listenerHeard(0x58), 10000);
    }
};

KELVARIN_TEST_MAIN(TestKeyLineEditX11)
#include "tst_app_keylineedit_x11.moc"
