#include "RunEnv.h"
#include "TestMain.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "form/dialog/ShortcutkeyDialog.h"
#include "qui/control/KeyLineEdit.h"

#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>

using namespace KelvarinTest;

// The shortcut editor, offscreen, over a current device with mouse settings.
class TestShortcutkeyDialog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_setting = std::make_unique<MouseSetting>();
        m_setting->mKey_shortcut_modifiers = 1;
        m_setting->mKey_shortcut_key = 2;
        m_setting->mKey_shortcut_Str = QStringLiteral("Alt+Q");
        m_context = std::make_unique<DeviceContext>();
        m_context->setting = m_setting.get();
        RunEnv::currentDevice = m_context.get();
    }

    void cleanup()
    {
        RunEnv::currentDevice = nullptr;
        m_context.reset();
        m_setting.reset();
    }

    void form()
    {
        ShortcutkeyDialog dialog(true);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("快捷键设置"));
        QVERIFY(!dialog.parent());
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.form().pbOk->text(), QStringLiteral("确定"));
        QCOMPARE(dialog.form().pbCancel->text(), QStringLiteral("取消"));
        QCOMPARE(dialog.form().leShortcut->placeholderText(),
                 QStringLiteral("从下方选择或按击键盘输入快捷键"));
        QStringList texts;
        QStringList names;
        for (int column = 0; column < 4; ++column) {
            auto *button = qobject_cast<QRadioButton *>(
                dialog.form().shortcutKeyGrid->itemAtPosition(0, column)->widget());
            QVERIFY(button);
            texts << button->text();
            names << button->objectName();
        }
        QCOMPARE(texts, (QStringList{"复制", "粘贴", "剪切", "刷新"}));
        QCOMPARE(names, (QStringList{"0", "1", "2", "3"}));

        ShortcutkeyDialog plain(false);
        QVERIFY(plain.findChildren<QRadioButton *>().isEmpty());
        QVERIFY(plain.form().leShortcut->placeholderText().isEmpty());
    }

    // Each way of choosing, then OK: what the dialog ends with and what the settings hold.
    void choose_data()
    {
        QTest::addColumn<bool>("options");
        QTest::addColumn<QString>("settingName");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text"); // the settings' text afterwards

        const QString name = QStringLiteral("mKey_shortcut_Str");
        const int accepted = QDialog::Accepted;
        QTest::newRow("OK with only the current value")
            << true << name << "" << int(QDialog::Rejected) << 1 << 2 << "Alt+Q";
        QTest::newRow("cut") << true << name << "option 2" << accepted << 67108864 << 88 << "Ctrl+X";
        QTest::newRow("refresh") << true << name << "option 3" << accepted << 0 << 16777268 << "F5";
        QTest::newRow("name in capitals") << true << "MKEY_SHORTCUT_STR"
                                          << "option 0" << accepted << 67108864 << 67 << "Ctrl+C";
        QTest::newRow("Ctrl+Shift+A typed")
            << false << name << "Ctrl+Shift+A" << accepted << 100663296 << 65 << "Ctrl+Shift+A";
        QTest::newRow("Ctrl+A, then Backspace")
            << false << name << "Ctrl+A, Backspace" << accepted << 67108864 << 65 << "Ctrl+A";
        QTest::newRow("another setting writes nothing") << true << "otherSetting"
                                                        << "option 1" << accepted << 1 << 2 << "Alt+Q";
        QTest::newRow("no current device")
            << true << name << "option 1, no device" << accepted << 1 << 2 << "Alt+Q";
    }

    void choose()
    {
        QFETCH(bool, options);
        QFETCH(QString, settingName);
        QFETCH(QString, action);
        QFETCH(int, result);
        QFETCH(int, modifiers);
        QFETCH(int, key);
        QFETCH(QString, text);

        ShortcutkeyDialog dialog(options);
        dialog.setShortcut(settingName, QStringLiteral("Alt+Q"));
        QCOMPARE(dialog.form().leShortcut->text(), QStringLiteral("Alt+Q"));
        dialog.show();
        KeyLineEdit *edit = dialog.form().leShortcut;
        if (action.startsWith(QLatin1String("option "))) {
            const QString index = action.mid(7, 1);
            if (action.endsWith(QLatin1String("no device")))
                RunEnv::currentDevice = nullptr;
            auto *button = dialog.findChild<QRadioButton *>(index);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (action == QLatin1String("Ctrl+Shift+A")) {
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        } else if (action == QLatin1String("Ctrl+A, Backspace")) {
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QCOMPARE(edit->text(), QString());
        }
        QTest::mouseClick(dialog.form().pbOk, Qt::LeftButton);

        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
        QCOMPARE(m_setting->mKey_shortcut_modifiers, modifiers);
        QCOMPARE(m_setting->mKey_shortcut_key, key);
        QCOMPARE(m_setting->mKey_shortcut_Str, text);
        if (result == QDialog::Accepted && settingName != QLatin1String("otherSetting") &&
            !action.endsWith(QLatin1String("no device")))
            QCOMPARE(dialog.keyName(), text);
        if (settingName == QLatin1String("otherSetting"))
            QCOMPARE(dialog.keyName(), QStringLiteral("Ctrl+V"));
    }

    void cancelWritesNothing()
    {
        ShortcutkeyDialog dialog(true);
        dialog.setShortcut(QStringLiteral("mKey_shortcut_Str"), QString());
        dialog.show();
        QTest::mouseClick(dialog.findChild<QRadioButton *>(QStringLiteral("0")), Qt::LeftButton);
        QTest::mouseClick(dialog.form().pbCancel, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(m_setting->mKey_shortcut_Str, QStringLiteral("Alt+Q"));
    }

private:
    std::unique_ptr<MouseSetting> m_setting;
    std::unique_ptr<DeviceContext> m_context;
};

KELVARIN_TEST_MAIN(TestShortcutkeyDialog)
#include "tst_app_shortcutkey_dialog.moc"
