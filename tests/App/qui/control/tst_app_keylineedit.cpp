#include "TestMain.h"

#include "qui/Toast.h"
#include "qui/control/KeyLineEdit.h"
#include "systems/x11/X11KeyboardHook.h"

#include <QSignalSpy>

namespace {

const QString kNoDigits = QStringLiteral("快捷键不支持数字！");
const QString kNoLoneKeys = QStringLiteral("快捷键不支持单独数字或者字母！");
const QString kFunctionKeysOnly = QStringLiteral("快捷键只能设置F1-F12或者ctrl！");
const QString kConflict = QStringLiteral("当前热键冲突");

} // namespace

class TestKeyLineEdit : public QObject
{
    Q_OBJECT

    QSignalSpy *tips = nullptr;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Qt::KeyboardModifiers>();
        tips = new QSignalSpy(Toast::instance(), &Toast::tipRequested);
    }

    void cleanupTestCase() { delete tips; }

    void init() { tips->clear(); }

    void newEditIsEmptyAndReadOnly()
    {
        KeyLineEdit edit;
        QVERIFY(edit.isReadOnly());
        QCOMPARE(edit.focusPolicy(), Qt::StrongFocus);
        QVERIFY(edit.text().isEmpty());
        QCOMPARE(edit.key(), int(Qt::Key_unknown));
        QVERIFY(edit.isCombinationMode());
        edit.setKey(Qt::Key_unknown);
        QCOMPARE(edit.key(), int(Qt::Key_unknown));
        edit.setKey(Qt::Key_F2);
        QCOMPARE(edit.key(), int(Qt::Key_F2));
        QVERIFY(edit.text().isEmpty());
    }

    void combinationKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("keyAfter");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("tip");
        const int ctrl = Qt::ControlModifier;
        const int none = Qt::NoModifier;
        // Every row starts from an edit that shows F9.
        QTest::newRow("ctrl+shift+k")
            << int(Qt::Key_K) << int(Qt::ControlModifier | Qt::ShiftModifier)
            << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K).toString(QKeySequence::NativeText)
            << int(Qt::Key_K) << true << QString();
        QTest::newRow("alt+q") << int(Qt::Key_Q) << int(Qt::AltModifier) << QStringLiteral("Alt+Q")
                               << int(Qt::Key_Q) << true << QString();
        QTest::newRow("ctrl+5") << int(Qt::Key_5) << ctrl << "F9" << int(Qt::Key_F9) << false << kNoDigits;
        QTest::newRow("ctrl+f4") << int(Qt::Key_F4) << ctrl << "F9" << int(Qt::Key_F9) << false << kNoDigits;
        QTest::newRow("a alone") << int(Qt::Key_A) << none << "F9" << int(Qt::Key_F9) << false << kNoLoneKeys;
        QTest::newRow("7 alone") << int(Qt::Key_7) << none << "F9" << int(Qt::Key_F9) << false << kNoLoneKeys;
        QTest::newRow("f8 alone") << int(Qt::Key_F8) << none << "F8" << int(Qt::Key_F8) << true << QString();
        QTest::newRow("home alone") << int(Qt::Key_Home) << none << "Home" << int(Qt::Key_Home) << true
                                    << QString();
        QTest::newRow("ctrl alone") << int(Qt::Key_Control) << ctrl << "F9" << int(Qt::Key_F9) << false
                                    << QString();
        QTest::newRow("escape") << int(Qt::Key_Escape) << none << "F9" << int(Qt::Key_F9) << false
                                << QString();
        QTest::newRow("space") << int(Qt::Key_Space) << none << "F9" << int(Qt::Key_F9) << false << QString();
        QTest::newRow("backspace clears")
            << int(Qt::Key_Backspace) << none << "" << int(Qt::Key_unknown) << false << QString();
        QTest::newRow("return clears")
            << int(Qt::Key_Return) << none << "" << int(Qt::Key_unknown) << false << QString();
    }

    void combinationKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, keyAfter);
        QFETCH(bool, reported);
        QFETCH(QString, tip);
        KeyLineEdit edit;
        QTest::keyClick(&edit, Qt::Key_F9);
        QCOMPARE(edit.text(), QStringLiteral("F9"));
        QSignalSpy changed(&edit, &KeyLineEdit::sigKeyChange);
        tips->clear();
        QTest::keyClick(&edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(edit.text(), text);
        QCOMPARE(edit.key(), keyAfter);
        QCOMPARE(changed.size(), reported ? 1 : 0);
        if (reported) {
            QCOMPARE(changed.at(0).at(0).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(changed.at(0).at(1).toInt(), key);
            QCOMPARE(changed.at(0).at(2).toString(), text);
        }
        QCOMPARE(tips->size(), tip.isEmpty() ? 0 : 1);
        if (!tip.isEmpty()) {
            QCOMPARE(tips->at(0).at(0).toInt(), 1);
            QCOMPARE(tips->at(0).at(1).toString(), tip);
            QCOMPARE(tips->at(0).at(2).toInt(), 2000);
        }
    }

    void functionKeysAreKeptApart()
    {
        KeyLineEdit first;
        KeyLineEdit second;
        first.setCombinationMode(false);
        second.setCombinationMode(false);
        QSignalSpy secondChanged(&second, &KeyLineEdit::sigKeyChange);

        QTest::keyClick(&first, Qt::Key_F3);
        QCOMPARE(first.text(), QStringLiteral("F3"));
        QTest::keyClick(&second, Qt::Key_F6);
        QCOMPARE(second.text(), QStringLiteral("F6"));
        tips->clear();
        secondChanged.clear();
        QTest::keyClick(&second, Qt::Key_F3);
        QCOMPARE(second.text(), QStringLiteral("F6"));
        QCOMPARE(second.key(), int(Qt::Key_F6));
        QCOMPARE(secondChanged.size(), 0);
        QCOMPARE(tips->size(), 1);
        QCOMPARE(tips->at(0).at(1).toString(), kConflict);

        // Its own name is still taken when the check runs.
        QTest::keyClick(&first, Qt::Key_F3);
        QCOMPARE(tips->size(), 2);

        // Moving on frees the old name.
        QTest::keyClick(&first, Qt::Key_F4);
        QCOMPARE(first.text(), QStringLiteral("F4"));
        QTest::keyClick(&second, Qt::Key_F3);
        QCOMPARE(second.text(), QStringLiteral("F3"));
        QCOMPARE(secondChanged.size(), 1);
        QCOMPARE(secondChanged.at(0).at(1).toInt(), int(Qt::Key_F3));

        tips->clear();
        QTest::keyClick(&first, Qt::Key_A);
        QCOMPARE(tips->size(), 1);
        QCOMPARE(tips->at(0).at(1).toString(), kFunctionKeysOnly);
        QCOMPARE(first.text(), QStringLiteral("F4"));
    }

    void ctrlWithAFunctionKeyIsCtrl()
    {
        KeyLineEdit edit;
        edit.setCombinationMode(false);
        QSignalSpy changed(&edit, &KeyLineEdit::sigKeyChange);
        // One event: a Ctrl press of its own would already take the name.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier);
        QApplication::sendEvent(&edit, &press);
        QCOMPARE(edit.text(), QStringLiteral("Ctrl"));
        QCOMPARE(edit.key(), int(Qt::Key_F5));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(2).toString(), QStringLiteral("Ctrl"));
    }

    void hookIsPausedOnlyWhileFocused_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("focus out") << "focus out";
        QTest::newRow("hidden") << "hidden";
        QTest::newRow("deleted") << "deleted";
    }

    void hookIsPausedOnlyWhileFocused()
    {
        QFETCH(QString, leave);
        X11KeyboardHook &hook = X11KeyboardHook::instance();
        auto *edit = new KeyLineEdit;
        edit->show();
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(edit, &in);
        QVERIFY(hook.isPaused());
        if (leave == QLatin1String("focus out")) {
            QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
            QApplication::sendEvent(edit, &out);
        } else if (leave == QLatin1String("hidden")) {
            edit->hide();
        } else {
            delete edit;
            edit = nullptr;
        }
        QVERIFY(!hook.isPaused());
        delete edit;
    }

    void anotherPauseIsNotUndoneByAnUnfocusedEdit()
    {
        X11KeyboardHook &hook = X11KeyboardHook::instance();
        hook.setPaused(true);
        {
            KeyLineEdit edit;
            edit.show();
            edit.hide();
        }
        QVERIFY(hook.isPaused());
        hook.setPaused(false);
    }
};

KELVARIN_TEST_MAIN(TestKeyLineEdit)
#include "tst_app_keylineedit.moc"
