#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/WebMainWindow.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/panel/WindowTitlePanel.h"
#include "qui/ExTabBar.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "qui/control/ClickableLabel.h"
#include "util/AppHelper.h"

#include <QImage>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// The title panels: logo forms, button sizes, the developer tool text and the hidden sequence.
class TestTitlePanels : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DeviceContext> m_device;

    QString picture(int width, int height)
    {
        const QString path = m_dir.filePath(QStringLiteral("logo-%1x%2.png").arg(width).arg(height));
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(path);
        return path;
    }

    void registerDevice(int model)
    {
        m_device = std::make_unique<DeviceContext>();
        m_device->device = new DeviceHardwareInfo;
        m_device->device->model = model;
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::devices.insert(QStringLiteral("panel"), m_device.get());
    }

private slots:
    void cleanup()
    {
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.clear();
        }
        m_device.reset();
        AppHelper::getInstance()->setMainWindowObject(nullptr);
        Configurations::get()->appConfig.enableDebugUI.clear();
    }

    void logoForms_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("loadable");
        QTest::addColumn<QSize>("logoSize");
        QTest::addColumn<bool>("restyled");
        QTest::newRow("wide form, tall picture") << 64 << QSize(300, 84) << true << QSize(150, 42) << true;
        QTest::newRow("wide form, small picture") << 1116 << QSize(30, 20) << true << QSize(30, 42) << true;
        QTest::newRow("wide form, unloadable") << 1126 << QSize() << false << QSize(42, 42) << false;
        QTest::newRow("plain form") << 7 << QSize(300, 84) << true << QSize(42, 42) << true;
    }
    void logoForms()
    {
        QFETCH(int, model);
        QFETCH(QSize, picture);
        QFETCH(bool, loadable);
        QFETCH(QSize, logoSize);
        QFETCH(bool, restyled);
        registerDevice(model);
        QWidget main;
        auto *tabs = new ZTabWidget(&main);
        tabs->setObjectName(QStringLiteral("webTabWidget"));
        AppHelper::getInstance()->setMainWindowObject(&main);

        WebWinTopLeftPanel panel;
        panel.setTitle(QStringLiteral("Before"));
        panel.setTitleColor(QStringLiteral("#000000"));
        const QString path = loadable ? this->picture(picture.width(), picture.height())
                                      : m_dir.filePath(QStringLiteral("missing.png"));
        panel.setLogo(path, QStringLiteral("Pen"), QStringLiteral("#123456"), QStringLiteral("#654321"));

        QCOMPARE(panel.logo()->size(), logoSize);
        if (loadable && model != 7) {
            QCOMPARE(panel.logo()->pixmap()->size(), logoSize);
            QCOMPARE(panel.logo()->minimumSize(), logoSize);
            QCOMPARE(panel.logo()->maximumSize(), logoSize);
        }
        const QString style = QStringLiteral("QTabBar::tab:selected{background:#123456}");
        QCOMPARE(tabs->styleSheet(), restyled ? style : QString());
        QCOMPARE(tabs->zTabBar()->styleSheet(), restyled ? style : QString());
        QCOMPARE(panel.titleLabel()->text(), restyled ? QStringLiteral("Pen") : QStringLiteral("Before"));
        QCOMPARE(panel.titleLabel()->styleSheet(),
                 restyled ? QStringLiteral("color:#654321") : QStringLiteral("color:#000000"));
    }

    void buttonSizes_data()
    {
        QTest::addColumn<double>("uiScale");
        QTest::addColumn<double>("percent");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QSize>("button");
        QTest::newRow("start") << 1.0 << 100.0 << 18 << QSize(32, 32);
        QTest::newRow("1.25 at 150 %") << 1.25 << 150.0 << 33 << QSize(60, 60);
    }
    void buttonSizes()
    {
        QFETCH(double, uiScale);
        QFETCH(double, percent);
        QFETCH(int, icon);
        QFETCH(QSize, button);
        WebWinTopRightPanel panel;
        panel.setButtonIcons(uiScale, percent);
        const QList<QAbstractButton *> buttons{panel.tbnMenu(), panel.btnMin(),     panel.btnMax(),
                                               panel.btnExit(), panel.btnRefresh(), panel.btnSupport()};
        const QList<ushort> glyphs{0xE930, 0xE624, 0xE64C, 0xEB83, 0xE8C9, 0xEAB6};
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons.at(i)->font().pixelSize(), icon);
            QCOMPARE(buttons.at(i)->size(), button);
            QCOMPARE(buttons.at(i)->text(), QString(QChar(glyphs.at(i))));
        }
    }

    void developerButtons_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("debugUi");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("visible");
        QTest::newRow("development server") << "api-dev.example"
                                            << "1"
                                            << "Dev Tool(Dev)" << true;
        QTest::newRow("production server") << "api.example"
                                           << ""
                                           << "Dev Tool(Prod)" << false;
    }
    void developerButtons()
    {
        QFETCH(QString, server);
        QFETCH(QString, debugUi);
        QFETCH(QString, text);
        QFETCH(bool, visible);
        Configurations::get()->appConfig.appServer = server;
        Configurations::get()->appConfig.enableDebugUI = debugUi;
        WebWinTopRightPanel panel;
        QCOMPARE(panel.tbnDebug()->text(), text);
        QCOMPARE(panel.tbnDebug()->isHidden(), !visible);
        QCOMPARE(panel.tbnReboot()->isHidden(), !visible);
        QVERIFY(panel.btnSupport()->isHidden());
        QVERIFY(panel.tbnMenu()->popupMode() == QToolButton::InstantPopup);
        QCOMPARE(panel.btnMin()->toolTip(), QStringLiteral("最小化"));
        QCOMPARE(panel.tbnMenu()->toolTip(), QStringLiteral("设置"));
    }

    void windowTitlePanel()
    {
        WindowTitlePanel panel;
        QCOMPARE(panel.property("canMove").toBool(), false);
        QCOMPARE(panel.btnMax()->text(), QString(QChar(0xE64C)));
        QCOMPARE(panel.btnMax()->font().pixelSize(), 16);
        QCOMPARE(panel.btnMin()->toolTip(), QStringLiteral("最小化"));
        panel.setTitle(QStringLiteral("Window"));
        QCOMPARE(panel.lblTitle()->text(), QStringLiteral("Window"));
        auto *extra = new QPushButton;
        panel.insertWidget(3, extra);
        QCOMPARE(panel.layout()->indexOf(extra), 3);
    }

    // Left clicks ask for the home page; the hidden sequences switch developer mode.
    void hiddenSequence()
    {
        WebWinTopLeftPanel panel;
        QSignalSpy home(&panel, &WebWinTopLeftPanel::lbLogoClicked);
        QSignalSpy debug(&panel, &WebWinTopLeftPanel::debugMode);
        const auto click = [&](Qt::MouseButton button, int times) {
            for (int i = 0; i < times; ++i)
                QTest::mousePress(panel.logo(), button);
        };
        click(Qt::LeftButton, 1);
        QCOMPARE(home.size(), 1);
        QVERIFY(debug.isEmpty());
        click(Qt::LeftButton, 4);
        click(Qt::RightButton, 3);
        QCOMPARE(debug.size(), 1);
        QCOMPARE(debug.at(0).at(0).toInt(), 1);
        click(Qt::LeftButton, 3);
        click(Qt::MiddleButton, 3);
        QCOMPARE(debug.size(), 2);
        QCOMPARE(debug.at(1).at(0).toInt(), 2);
    }

    void buttonsTakeClicksOnTheirWholeFace_data()
    {
        QTest::addColumn<double>("percent");
        QTest::newRow("100 %") << 100.0;
        QTest::newRow("150 %") << 150.0;
    }

    // In the top bar as the main window lays it out, every row of each shown button's face is the
    // button's, and a click at the close button's centre reaches it.
    void buttonsTakeClicksOnTheirWholeFace()
    {
        QFETCH(double, percent);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new ExTabBar(&window);
        layout->addWidget(bar);
        layout->addStretch(1);
        auto *panel = new WebWinTopRightPanel;
        bar->setCornerWidget(panel, Qt::TopRightCorner);
        panel->setButtonIcons(1.0, percent);
        bar->setFixedHeight(WebMainWindow::barHeightFor(60, percent / 100.0, 1.0));
        window.resize(1000, 600);
        connect(panel->btnExit(), &QPushButton::clicked, &window, &QWidget::hide);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        int buttons = 0;
        for (QWidget *button : panel->findChildren<QAbstractButton *>()) {
            if (!button->isVisible())
                continue;
            ++buttons;
            const QRect face(button->mapTo(&window, QPoint(0, 0)), button->size());
            for (int y = face.top(); y <= face.bottom(); ++y) {
                QWidget *hit = window.childAt(face.center().x(), y);
                QVERIFY2(hit == button,
                         qPrintable(QStringLiteral("%1 row %2 of %3..%4 gives %5")
                                        .arg(button->objectName())
                                        .arg(y)
                                        .arg(face.top())
                                        .arg(face.bottom())
                                        .arg(hit ? hit->objectName() : QStringLiteral("nothing"))));
            }
        }
        QCOMPARE(buttons, 5);

        const QPoint close = panel->btnExit()->mapTo(&window, panel->btnExit()->rect().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, close);
        QTRY_VERIFY(!window.isVisible());
    }
};

KELVARIN_TEST_MAIN(TestTitlePanels)
#include "tst_app_title_panels.moc"
