#include "TestMain.h"
#include "XDisplayTools.h"
#include "qui/Toast.h"
#include "qui/ToastDlg.h"

#include <QLineEdit>

class TestToastFocus : public QObject
{
    Q_OBJECT
private slots:
    void typingGoesOnAfterATip()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
        QLineEdit edit;
        edit.setWindowTitle(QStringLiteral("focused field"));
        QVERIFY(XDisplayTools::showAndFocus(&edit));
        edit.setFocus();

        Toast::showTip(0, QStringLiteral("copied"), 60000);
        ToastDlg *dialog = Toast::instance()->dialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(QApplication::activeWindow(), &edit);

        QVERIFY(XDisplayTools::xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                                        QStringLiteral("20"), QStringLiteral("abc")}));
        QTRY_COMPARE_WITH_TIMEOUT(edit.text(), QStringLiteral("abc"), 10000);
        QVERIFY(dialog->isVisible());
        QCOMPARE(QApplication::activeWindow(), &edit);
        dialog->hide();
    }
};

KELVARIN_TEST_MAIN(TestToastFocus)
#include "tst_app_toast_focus_x11.moc"
