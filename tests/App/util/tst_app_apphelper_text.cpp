#include "TestMain.h"
#include "util/AppHelper.h"

#include <QRegularExpression>
#include <QSet>
#include <QTime>

class TestAppHelperText : public QObject
{
    Q_OBJECT
private slots:
    void patterns_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");

        QTest::newRow("email one dot") << "email"
                                       << "ab_c.d-e@example.com" << true;
        QTest::newRow("email several labels") << "email"
                                              << "a@mail.sub-x.example.co" << true;
        QTest::newRow("email digits in top level") << "email"
                                                   << "a@b.c1" << true;
        QTest::newRow("email no dot after @") << "email"
                                              << "a@example" << false;
        QTest::newRow("email one-letter top level") << "email"
                                                    << "a@example.c" << false;
        QTest::newRow("email seven-letter top level") << "email"
                                                      << "a@example.abcdefg" << false;
        QTest::newRow("email blank") << "email"
                                     << "a b@example.com" << false;
        QTest::newRow("email two @") << "email"
                                     << "a@b@example.com" << false;
        QTest::newRow("email empty local part") << "email"
                                                << "@example.com" << false;
        QTest::newRow("email trailing line break") << "email"
                                                   << "a@example.com\n"
                                                   << false;

        QTest::newRow("mobile 138") << "mobile"
                                    << "13812345678" << true;
        QTest::newRow("mobile 199") << "mobile"
                                    << "19912345678" << true;
        QTest::newRow("mobile 166") << "mobile"
                                    << "16612345678" << true;
        QTest::newRow("mobile second digit 2") << "mobile"
                                               << "12812345678" << false;
        QTest::newRow("mobile ten digits") << "mobile"
                                           << "1381234567" << false;
        QTest::newRow("mobile twelve digits") << "mobile"
                                              << "138123456789" << false;
        QTest::newRow("mobile 140") << "mobile"
                                    << "14012345678" << false;
        QTest::newRow("mobile 154") << "mobile"
                                    << "15412345678" << false;
        QTest::newRow("mobile 179") << "mobile"
                                    << "17912345678" << false;
        QTest::newRow("mobile 194") << "mobile"
                                    << "19412345678" << false;
        QTest::newRow("mobile full-width digits") << "mobile" << QString::fromUtf8("１３８12345678") << false;

        QTest::newRow("integer negative") << "integer"
                                          << "-42" << true;
        QTest::newRow("integer zero") << "integer"
                                      << "0" << true;
        QTest::newRow("integer empty") << "integer"
                                       << "" << false;
        QTest::newRow("integer point") << "integer"
                                       << "4.2" << false;
        QTest::newRow("integer plus") << "integer"
                                      << "+4" << false;
        QTest::newRow("integer leading blank") << "integer"
                                               << " 4" << false;
        QTest::newRow("integer trailing line break") << "integer"
                                                     << "4\n"
                                                     << false;
        QTest::newRow("integer minus only") << "integer"
                                            << "-" << false;
        QTest::newRow("integer Arabic-Indic digit") << "integer" << QString::fromUtf8("٣") << false;

        QTest::newRow("decimal whole") << "decimal"
                                       << "17" << true;
        QTest::newRow("decimal negative two places") << "decimal"
                                                     << "-3.25" << true;
        QTest::newRow("decimal ending in point") << "decimal"
                                                 << "3." << false;
        QTest::newRow("decimal beginning with point") << "decimal"
                                                      << ".5" << false;
        QTest::newRow("decimal exponent") << "decimal"
                                          << "1e5" << false;
        QTest::newRow("decimal plus") << "decimal"
                                      << "+1.5" << false;
        QTest::newRow("decimal trailing blank") << "decimal"
                                                << "1.5 " << false;
        QTest::newRow("decimal two points") << "decimal"
                                            << "1.2.3" << false;

        QTest::newRow("page pageSize") << "page"
                                       << "pageSize" << true;
        QTest::newRow("page paged") << "page"
                                    << "paged" << true;
        QTest::newRow("page part of a name") << "page"
                                             << "page" << true;
        QTest::newRow("page across a comma") << "page"
                                             << "Ne,page" << true;
        QTest::newRow("page empty") << "page"
                                    << "" << true;
        QTest::newRow("page other case") << "page"
                                         << "size" << false;
        QTest::newRow("page PageSize") << "page"
                                       << "PageSize" << false;
        QTest::newRow("page other name") << "page"
                                         << "name" << false;

        QTest::newRow("file name edition") << "file name"
                                           << "main" << true;
        QTest::newRow("file name with dot, dash, underscore") << "file name"
                                                              << "pro_v2.1-cn" << true;
        QTest::newRow("file name 64 characters") << "file name" << QString(64, QLatin1Char('a')) << true;
        QTest::newRow("file name 65 characters") << "file name" << QString(65, QLatin1Char('a')) << false;
        QTest::newRow("file name empty") << "file name"
                                         << "" << false;
        QTest::newRow("file name dot") << "file name"
                                       << "." << false;
        QTest::newRow("file name parent") << "file name"
                                          << ".." << false;
        QTest::newRow("file name hidden") << "file name"
                                          << ".main" << false;
        QTest::newRow("file name slash") << "file name"
                                         << "a/b" << false;
        QTest::newRow("file name backslash") << "file name"
                                             << "a\\b" << false;
        QTest::newRow("file name blank") << "file name"
                                         << "a b" << false;
        QTest::newRow("file name line break") << "file name"
                                              << "main\n"
                                              << false;
        QTest::newRow("file name Chinese") << "file name" << QString::fromUtf8("中文") << false;
    }
    void patterns()
    {
        QFETCH(QString, check);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        bool actual = false;
        if (check == QLatin1String("email"))
            actual = AppHelper::isEmail(text);
        else if (check == QLatin1String("mobile"))
            actual = AppHelper::isMobileNumber(text);
        else if (check == QLatin1String("integer"))
            actual = AppHelper::isInteger(text);
        else if (check == QLatin1String("decimal"))
            actual = AppHelper::isDecimalNumber(text);
        else if (check == QLatin1String("page"))
            actual = AppHelper::isPageField(text);
        else if (check == QLatin1String("file name"))
            actual = AppHelper::isSafeFileName(text);
        else
            QFAIL("unknown check");
        QCOMPARE(actual, expected);
    }

    void toSafeFileName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "M7 Pro-2_x.v1"
                               << "M7 Pro-2_x.v1";
        QTest::newRow("other scripts stay") << QString::fromUtf8("鼠标") << QString::fromUtf8("鼠标");
        QTest::newRow("separators") << "../a/b\\c"
                                    << ".._a_b_c";
        QTest::newRow("drive and reserved") << "C:<x>|?*\""
                                            << "C__x_____";
        QTest::newRow("control characters") << QString("a\tb\nc") << "a_b_c";
        QTest::newRow("dots only") << ".."
                                   << "__";
        QTest::newRow("outer blanks") << "  a  "
                                      << "a";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("long") << QString(100, 'x') << QString(64, 'x');
    }

    void toSafeFileName()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(AppHelper::toSafeFileName(text), name);
    }

    void punctuation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("withoutLeading");
        QTest::addColumn<QString>("withoutAny");
        const auto u = [](const char *s) { return QString::fromUtf8(s); };
        QTest::newRow("leading full-width comma") << u("，你好世界") << u("你好世界") << u("你好世界");
        QTest::newRow("two leading commas") << u("，，你好") << u("，你好") << u("你好");
        QTest::newRow("only a full stop") << u("。") << QString() << QString();
        QTest::newRow("ends with punctuation") << u("你好？") << u("你好？") << u("你好");
        QTest::newRow("ASCII marks everywhere") << u("!a,b.c?d") << u("a,b.c?d") << u("abcd");
        QTest::newRow("mixed marks") << u("？好！,x。y.z?!") << u("好！,x。y.z?!") << u("好xyz");
        QTest::newRow("other marks stay") << u("；a：b、c-d") << u("；a：b、c-d") << u("；a：b、c-d");
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void punctuation()
    {
        QFETCH(QString, text);
        QFETCH(QString, withoutLeading);
        QFETCH(QString, withoutAny);
        QCOMPARE(AppHelper::removeLeadingPunctuation(text), withoutLeading);
        QCOMPARE(AppHelper::removePunctuation(text), withoutAny);
    }

    void join()
    {
        QCOMPARE(AppHelper::join({}, QStringLiteral(",")), QString());
        QCOMPARE(AppHelper::join({QStringLiteral("a")}, QStringLiteral(", ")), QStringLiteral("a"));
        QCOMPARE(AppHelper::join({QStringLiteral("a"), QString(), QStringLiteral("c")}, QStringLiteral("::")),
                 QStringLiteral("a::::c"));
    }

    void identifiers()
    {
        const QString a = AppHelper::createUuid();
        const QString b = AppHelper::createUuid();
        static const QRegularExpression form(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
        QVERIFY(a != b);

        const unsigned char bytes[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
        QCOMPARE(AppHelper::formatHexId(bytes, 8), QStringLiteral("55443322-7766"));
        const unsigned char mixed[] = {0xff, 0xff, 0x0a, 0xb0, 0x01, 0xcd, 0x0f, 0xe2, 0x99};
        QCOMPARE(AppHelper::formatHexId(mixed, 9), QStringLiteral("CD01B00A-E20F"));
        QCOMPARE(AppHelper::formatHexId(bytes, 7), QString());
        QCOMPARE(AppHelper::formatHexId(nullptr, 8), QString());
    }

    void randomIndex_data()
    {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<bool>("includeLow");
        QTest::addColumn<bool>("includeHigh");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("low included") << 0 << 5 << true << false << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("high included") << 0 << 5 << false << true << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("neither") << 0 << 5 << false << false << QList<int>{1, 2, 3, 4};
        QTest::newRow("both") << -2 << 1 << true << true << QList<int>{-2, -1, 0, 1};
        QTest::newRow("empty interval") << 3 << 3 << true << false << QList<int>{3};
        QTest::newRow("reversed bounds") << 5 << 0 << true << true << QList<int>{5};
    }
    void randomIndex()
    {
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(bool, includeLow);
        QFETCH(bool, includeHigh);
        QFETCH(QList<int>, values);
        QSet<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const double v = AppHelper::randomIndex(low, high, includeLow, includeHigh);
            QCOMPARE(v, double(int(v)));
            QVERIFY2(values.contains(int(v)), qPrintable(QString::number(v)));
            seen.insert(int(v));
        }
        QCOMPARE(seen.size(), values.size());
    }

    void randomIndexWholeIntRange()
    {
        for (int i = 0; i < 200; ++i) {
            const double v = AppHelper::randomIndex(INT_MIN, INT_MAX, true, true);
            QVERIFY(v >= INT_MIN && v <= INT_MAX);
        }
    }

    void randomDelay_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("busy");
        QTest::newRow("08:59:59.999") << QTime(8, 59, 59, 999) << false;
        QTest::newRow("09:00") << QTime(9, 0) << true;
        QTest::newRow("09:30") << QTime(9, 30) << true;
        QTest::newRow("10:00:00.000") << QTime(10, 0) << true;
        QTest::newRow("10:00:01") << QTime(10, 0, 1) << false;
        QTest::newRow("13:59:59") << QTime(13, 59, 59) << false;
        QTest::newRow("14:00") << QTime(14, 0) << true;
        QTest::newRow("14:30:00.000") << QTime(14, 30) << true;
        QTest::newRow("14:30:00.001") << QTime(14, 30, 0, 1) << false;
        QTest::newRow("midnight") << QTime(0, 0) << false;
    }
    void randomDelay()
    {
        QFETCH(QTime, time);
        QFETCH(bool, busy);
        QCOMPARE(AppHelper::isBusyTime(time), busy);
        for (int i = 0; i < 200; ++i) {
            const int v = AppHelper::randomDelayMs(500, 120000, 300000, 7200000, time);
            if (busy)
                QVERIFY2(v >= 300000 && v <= 7200000, qPrintable(QString::number(v)));
            else
                QVERIFY2(v >= 500 && v <= 120000, qPrintable(QString::number(v)));
        }
        // Both bounds are reachable.
        QSet<int> seen;
        for (int i = 0; i < 500; ++i)
            seen.insert(AppHelper::randomDelayMs(1, 3, 7, 8, time));
        QCOMPARE(seen, busy ? (QSet<int>{7, 8}) : (QSet<int>{1, 2, 3}));
        const int now = AppHelper::randomDelayMs(2000, 5000, 5000, 30000);
        QVERIFY(now >= 2000 && now <= 30000);
    }
};

KELVARIN_TEST_MAIN(TestAppHelperText)
#include "tst_app_apphelper_text.moc"
