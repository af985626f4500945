// The main window on a 3840 x 2160 screen, where the top bar is drawn at twice its size.
#include "MainWindowRig.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "XServer.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "form/WebMainWindow.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "qui/control/ClickableLabel.h"

#include <QGuiApplication>
#include <QImage>
#include <QMutexLocker>
#include <QScreen>
#include <QTemporaryDir>

#include <memory>

using namespace KelvarinTest;

class TestMainWindowLargeScreen : public QObject
{
    Q_OBJECT

    LocalPagesBrowser m_browser;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        Configurations::get()->appConfig = Configurations::defaults();
        QVERIFY(m_browser.start(QByteArrayLiteral("<html><head><title>loaded</title></head></html>")));
        QCOMPARE(QGuiApplication::primaryScreen()->availableSize(), QSize(3840, 2160));
    }

    void cleanup()
    {
        RunEnv::currentDevice = nullptr;
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::devices.clear();
    }

    void logoKeepsItsSize_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QSize>("logo");
        QTest::newRow("square logo") << 7 << QSize(84, 84);
        // A 300 x 84 picture is 150 x 42 at scale 1.
        QTest::newRow("wide logo") << 64 << QSize(300, 84);
    }

    // The product's logo is twice its base size whatever the number of screen changes.
    void logoKeepsItsSize()
    {
        QFETCH(int, model);
        QFETCH(QSize, logo);
        QImage picture(300, 84, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(QStringLiteral("logo.png"));
        QVERIFY(picture.save(path));
        auto product = std::make_shared<ProductInfo>();
        product->titleImage = path;
        product->titleText = QStringLiteral("Pen");
        DeviceContext context;
        context.device = new DeviceHardwareInfo;
        context.device->model = model;
        context.setCatalogueMatch(product, nullptr);
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.insert(QStringLiteral("large"), &context);
        }
        RunEnv::currentDevice = &context;

        WebMainWindow window;
        QCOMPARE(window.uiScale(), 2.0);
        window.leftPanel()->setLogo(path, product->titleText, QString(), QString());
        for (int i = 0; i < 4; ++i) {
            window.changeSceen(QGuiApplication::primaryScreen());
            QCOMPARE(window.leftPanel()->logo()->size(), logo);
        }
        WebMainWindow::releaseWebViews();
    }
};

int main(int argc, char *argv[])
{
    XServer server(QStringLiteral("Xvfb"),
                   {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("3840x2160x24"),
                    QStringLiteral("+extension"), QStringLiteral("RANDR")});
    if (!server.isRunning()) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    qunsetenv("QT_QPA_PLATFORM");
    KelvarinTest::isolateUserFolders();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestMainWindowLargeScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_main_window_large_screen_webengine_x11.moc"
