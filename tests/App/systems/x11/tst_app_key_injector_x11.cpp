#include "TestMain.h"
#include "XDisplayTools.h"
#include "XKeyRecorder.h"

#include "systems/x11/X11KeyInjector.h"
#include "systems/x11/X11SpareKeys.h"

#include <X11/Xlib.h>

#include <functional>
#include <utility>

using KelvarinTest::XKeyRecorder;

namespace {

// More distinct characters outside the key map than the display has spare key codes.
QString distinctChinese(int count, uint from = 0x4E00)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(from + 7 * i);
    return text;
}

} // namespace

class TestKeyInjector : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display");
    }

    // A spare is bound to another character only once a Ctrl+V sent after its last press was
    // fetched (X11SpareKeys::markRead), never on a clock. What no free spare can carry goes to
    // the paster; the keys sent after it wait, in order, until its Ctrl+V is released.
    void sparesWaitForTheReceiverToRead()
    {
        XKeyRecorder keys;
        QVERIFY(keys.start(true));
        X11SpareKeys &spareKeys = X11SpareKeys::instance();
        int spares = 0;
        {
            X11KeyInjector injector;
            QVERIFY(injector.isAvailable());
            QStringList pasted;
            std::function<void()> done;
            injector.setPaster([&](const QString &text, std::function<void()> pastedNow) {
                pasted << text;
                done = std::move(pastedNow);
            });
            Display *display = XOpenDisplay(nullptr);
            spares = X11SpareKeys::keycodesWithoutSymbols(display).size() - 1; // one stays blank
            XCloseDisplay(display);
            QVERIFY(spares > 2);
            const QString text = distinctChinese(spares + 2);
            const auto release = [&]() {
                QVERIFY(done);
                std::exchange(done, nullptr)();
                QTRY_VERIFY(!injector.isWaiting());
            };

            // The keyboard device switched to the injector's first, with its own mapping change.
            QCOMPARE(injector.sendVirtualKeys({{0x10, true}, {0x10, false}}), 2);
            keys.clear();
            QCOMPARE(injector.typeText(text), 2 * text.size());
            QCOMPARE(pasted, QStringList{text.right(2)});
            QVERIFY(injector.isWaiting());
            // Queued behind the paste, counted as accepted.
            QCOMPARE(injector.sendBackspaces(1), 2);
            QVERIFY(keys.waitFor(3 * spares));
            const QStringList bound = keys.records();
            QCOMPARE(bound.size(), 3 * spares); // each spare bound once and pressed once
            QCOMPARE(bound.filter(QStringLiteral("map ")).size(), spares);
            release();
            const QStringList backspace{XKeyRecorder::record(true, 0x08), XKeyRecorder::record(false, 0x08)};
            QVERIFY(keys.waitFor(3 * spares + 2));
            QCOMPARE(keys.records().mid(3 * spares), backspace);

            // The paste's Ctrl+V went out, not yet fetched: a new character is pasted as well.
            spareKeys.markSent();
            QCOMPARE(injector.typeText(distinctChinese(1, 0x6000)), 2);
            QCOMPARE(pasted.size(), 2);
            release();
            // The first character again, on its spare: pressed after that Ctrl+V.
            QCOMPARE(injector.typeText(text.left(1)), 2);
            QVERIFY(keys.waitFor(3 * spares + 4));
            QCOMPARE(keys.records().mid(3 * spares + 2), bound.mid(1, 2));

            // Fetched: the spares pressed before it only may carry other characters, the one
            // read longest ago first; the first spare was pressed since.
            spareKeys.markRead();
            QCOMPARE(injector.typeText(distinctChinese(1, 0x6100)), 2);
            QCOMPARE(pasted.size(), 2);
            QVERIFY(keys.waitFor(3 * spares + 7));
            QCOMPARE(keys.records().mid(3 * spares + 4), bound.mid(3, 3));
        }
        // The last injector gone: every spare bound is restored.
        QVERIFY(keys.waitFor(3 * spares + 7 + spares));
        QCOMPARE(keys.records().filter(QStringLiteral("map ")).size(), 2 * spares + 1);
    }
};

KELVARIN_TEST_MAIN(TestKeyInjector)
#include "tst_app_key_injector_x11.moc"
