#include "ScheduledSteps.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "XKeyRecorder.h"

#include "systems/x11/X11KeyInjector.h"
#include "systems/x11/X11SpareKeys.h"

#include <X11/Xlib.h>


using KelvarinTest::XKeyRecorder;

namespace {

// More distinct characters outside the key map than the display has spare key codes.
QString distinctChinese(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(0x4E00 + 7 * i);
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
        m_now = 0;
        X11SpareKeys::instance().setClock([this]() { return m_now; });
    }
    void cleanup() { X11SpareKeys::instance().setClock({}); }

    // When every spare may still have unread presses, the rest of the text and the keys sent
    // after it wait, in order, for the read delay of the spare used first; no spare is bound to
    // a second character before then.
    void sparesWaitForTheirReadDelay()
    {
        XKeyRecorder keys;
        QVERIFY(keys.start(true));
        KelvarinTest::ScheduledSteps scheduled;
        const QList<int> &delays = scheduled.delays;
        int spares = 0;
        {
            X11KeyInjector injector;
            QVERIFY(injector.isAvailable());
            injector.setScheduler(scheduled.scheduler());
            Display *display = XOpenDisplay(nullptr);
            spares = X11SpareKeys::keycodesWithoutSymbols(display).size() - 1; // one stays blank
            XCloseDisplay(display);
            QVERIFY(spares > 2);
            const QString text = distinctChinese(spares + 2);

            // The keyboard device switched to the injector's first, with its own mapping change.
            QCOMPARE(injector.sendVirtualKeys({{0x10, true}, {0x10, false}}), 2);
            keys.clear();
            QCOMPARE(injector.typeText(text), 2 * text.size());
            QVERIFY(injector.isWaiting());
            QCOMPARE(delays, QList<int>{X11SpareKeys::ReadMs});
            // Queued behind the text, counted as accepted.
            QCOMPARE(injector.sendBackspaces(1), 2);
            QVERIFY(keys.waitFor(3 * spares));
            QStringList records = keys.records();
            QCOMPARE(records.size(), 3 * spares); // each spare bound once and pressed once
            QCOMPARE(records.filter(QStringLiteral("map ")).size(), spares);

            // Not yet read: the step waits again for the rest of the delay.
            m_now = X11SpareKeys::ReadMs - 1;
            QVERIFY(scheduled.fire());
            QCOMPARE(delays, (QList<int>{X11SpareKeys::ReadMs, 1}));
            QCOMPARE(keys.records().size(), 3 * spares);

            m_now = X11SpareKeys::ReadMs;
            QVERIFY(scheduled.fire());
            QVERIFY(!injector.isWaiting());
            QVERIFY(scheduled.steps.isEmpty());
            QVERIFY(keys.waitFor(3 * (spares + 2) + 2));
            records = keys.records();
            QCOMPARE(records.size(), 3 * (spares + 2) + 2);
            // The two spares used first carry the last two characters; the backspace follows.
            QCOMPARE(records.mid(3 * spares, 6),
                     (QStringList{records[0], records[1], records[2], records[3], records[4], records[5]}));
            QCOMPARE(records.mid(3 * (spares + 2)),
                     (QStringList{XKeyRecorder::record(true, 0x08), XKeyRecorder::record(false, 0x08)}));
        }
        // The last injector gone: every spare bound is restored.
        QVERIFY(keys.waitFor(3 * (spares + 2) + 2 + spares));
        QCOMPARE(keys.records().filter(QStringLiteral("map ")).size(), 2 * spares + 2);
    }

private:
    qint64 m_now = 0;
};

KELVARIN_TEST_MAIN(TestKeyInjector)
#include "tst_app_key_injector_x11.moc"
