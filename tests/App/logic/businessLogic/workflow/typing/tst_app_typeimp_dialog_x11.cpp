// Translation typing in dialog mode, end to end: a recognised sentence reaches the typing node,
// its dialog translates it through the program's client against the fake Baidu service, the
// user corrects and sends it, and the main window's slots type it on the X server.
#include "DeviceTestSupport.h"
#include "FakeMainWindow.h"
#include "FakeTranslationServices.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "XKeyRecorder.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/floating/TranslationForm.h"
#include "form/floating/TypingTransDialog.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "orm/http/HttpClient.h"
#include "qui/control/I18nTextEdit.h"

#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>

using KelvarinTest::XKeyRecorder;
namespace FT = KelvarinTest::FakeTranslation;

class TestTypeImpDialog : public QObject
{
    Q_OBJECT
private slots:
    void sentTranslationIsTyped()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
        DeviceContext::registerMetaTypes();
        FT::Stage stage(QStringLiteral("typing-e2e-baidu"), QStringList{"te"});

        QLineEdit edit;
        edit.resize(400, 40);
        QVERIFY(XDisplayTools::showAndFocus(&edit));
        XKeyRecorder keys;
        QVERIFY(keys.start());

        BaseSetting setting;
        setting.asr_typingOutputMode = 1;
        setting.translation_dialogMode = true;
        setting.translation_fromLanguage = QStringLiteral("zh");
        setting.translation_toLanguage = QStringLiteral("te");
        DeviceContext context;
        context.setting = &setting;
        context.device = new DeviceHardwareInfo;
        context.device->key = QStringLiteral("hid_93");
        context.listener = new KelvarinTest::ProbeDeviceListener(&context);
        {
            QMutexLocker locker(&RunEnv::registryMutex);
            RunEnv::devices.insert(QStringLiteral("typing-dialog-device"), &context);
        }
        {
            KelvarinTest::FakeMainWindow window;
            TypeImp node(&context);
            QVERIFY(connect(&node, &TypeImp::typingSignal, &window, &IMainWindow::typingSlot,
                            Qt::QueuedConnection));
            node.translationMode = true;
            QVERIFY(node.startHandle());
            TypingTransDialog *dialog = node.translationDialog();
            QVERIFY(dialog->isVisible());

            AsrResult result;
            result.isCorrectFinish = true;
            result.finishText = result.text = QStringLiteral("你好");
            result.isFinish = 1;
            auto data = WorkDataPtr::create(&context);
            data->nodeType = NodeType_Asr;
            data->payload = &result;
            node.messageHandle(data);
            QTRY_COMPARE_WITH_TIMEOUT(dialog->translationText(), QStringLiteral("T(你好)"), 20000);
            QCOMPARE(stage.requests().first().to, QStringLiteral("te"));

            // Nothing is typed before the user sends, then the corrected text once.
            QCoreApplication::processEvents();
            QCOMPARE(keys.records(), QStringList());
            dialog->form()->teTranslation->setPlainText(QStringLiteral("ok 1"));
            QTest::mouseClick(dialog->form()->btnSend, Qt::LeftButton);
            const QStringList typed{XKeyRecorder::record(true, 0x4F), XKeyRecorder::record(false, 0x4F),
                                    XKeyRecorder::record(true, 0x4B), XKeyRecorder::record(false, 0x4B),
                                    XKeyRecorder::record(true, 0x20), XKeyRecorder::record(false, 0x20),
                                    XKeyRecorder::record(true, 0x31), XKeyRecorder::record(false, 0x31)};
            QVERIFY(keys.waitFor(typed.size()));
            QCOMPARE(keys.records(), typed);

            // Hiding the dialog again types nothing more.
            dialog->show();
            dialog->hide();
            QCoreApplication::processEvents(); // the typing slot is queued
            QCOMPARE(keys.records(), typed);
            node.stopHandle();
        }
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
        QMutexLocker locker(&RunEnv::registryMutex);
        RunEnv::devices.remove(QStringLiteral("typing-dialog-device"));
    }
};

KELVARIN_TEST_MAIN(TestTypeImpDialog)
#include "tst_app_typeimp_dialog_x11.moc"
