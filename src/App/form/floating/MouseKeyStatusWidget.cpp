#include "form/floating/MouseKeyStatusWidget.h"

#include "form/floating/FloatingLayer.h"
#include "form/floating/PlacedPosition.h"
#include "util/AppHelper.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

MouseKeyStatusWidget::MouseKeyStatusWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MouseKeyStatusWidget"));
    new PlacedPosition(this);
    resize(300, 240);
    setProperty("canMove", true);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label);
    label_icon = new QLabel(this);
    label_icon->setObjectName(QStringLiteral("label_icon"));
    label_icon->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label_icon);

    QFont font = label->font();
    font.setPointSize(12);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #ffffff"));
    // A floating window: the keyboard focus stays with the program the user types into.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    new FloatingLayer(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette palette = this->palette();
    palette.setColor(QPalette::All, QPalette::Window, QColor(QStringLiteral("#8060FF")));
    setPalette(palette);
    setAutoFillBackground(true);
    setFixedSize(size());

    // Between monitors of unlike size no screen is under the cursor: the primary one then.
    const QScreen *screen = AppHelper::getCurrentScreen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    move(area.left() + area.width() - width() - 40, area.top() + area.height() - height() - 40);
}

void MouseKeyStatusWidget::showStatus(int kind, const QString &text)
{
    m_kind = kind;
    label->setText(text);
    static const char *const icons[] = {":/image/voice_search.png", ":/image/voice_typing.png",
                                        ":/image/voice_trans.png"};
    if (kind < 0 || kind > 2)
        return;
    m_iconPath = QString::fromLatin1(icons[kind]);
    label_icon->setPixmap(QPixmap(m_iconPath));
}

QString MouseKeyStatusWidget::text() const
{
    return label->text();
}
