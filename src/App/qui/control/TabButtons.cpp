#include "qui/control/TabButtons.h"

#include "qui/control/ClickableLabel.h"
#include "util/IconHelper.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QSpacerItem>

namespace {

constexpr ushort backGlyph = 0xE8D7;
constexpr ushort nextGlyph = 0xE8F4;
constexpr ushort homeGlyph = 0xEA4E;
constexpr ushort freshGlyph = 0xE8E8;
constexpr ushort closeGlyph = 0xEB9D;

ClickableLabel *iconLabel(QWidget *parent, const char *name, const char *text)
{
    auto *label = new ClickableLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setText(QCoreApplication::translate("TabButtons", text));
    return label;
}

} // namespace

TabButtons::TabButtons(QWidget *parent) : QWidget(parent)
{
    initWidgetKitResources();
    setObjectName(QStringLiteral("TabButtons"));
    resize(155, 24);
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setSpacing(2);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_back = iconLabel(this, "lbIconBack", "back");
    m_next = iconLabel(this, "lbIconNext", "next");
    m_home = iconLabel(this, "lbIconHome", "home");
    m_fresh = iconLabel(this, "lbIconFresh", "fresh");
    m_close = iconLabel(this, "lbIconClose", "close");
    for (ClickableLabel *label : {m_back, m_next, m_home, m_fresh, m_close})
        m_layout->addWidget(label);
    m_layout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_layout->setStretch(0, 1);
    m_layout->setStretch(6, 2);

    setStyleSheet(QStringLiteral("QWidget { background-color: transparent; }"));
    const QString labelStyle =
        QStringLiteral(
            "QLabel {    background-color: transparent;    color: #FFF; } QLabel:pressed {   "
            "color: #EEE;    font-size: %1pt; }QLabel:hover {   color: #999;    font-size: %1pt; }")
            .arg(12);
    setIconFontSize(12);
    for (ClickableLabel *label : {m_back, m_next, m_home, m_fresh, m_close})
        label->setStyleSheet(labelStyle);

    connect(m_back, &ClickableLabel::clicked, this, &TabButtons::tabBack, Qt::DirectConnection);
    connect(m_next, &ClickableLabel::clicked, this, &TabButtons::tabNext, Qt::DirectConnection);
    connect(m_home, &ClickableLabel::clicked, this, &TabButtons::tabHome, Qt::DirectConnection);
    connect(m_fresh, &ClickableLabel::clicked, this, &TabButtons::tabFresh, Qt::DirectConnection);
    connect(m_close, &ClickableLabel::clicked, this, &TabButtons::tabClose, Qt::DirectConnection);
    m_close->hide();
    setFixedWidth(100);
}

void TabButtons::setIconFontSize(int pointSize)
{
    const QFont font(QString::fromLatin1(IconHelper::fontFamily), pointSize);
    const std::pair<ClickableLabel *, ushort> glyphs[] = {{m_back, backGlyph},
                                                          {m_next, nextGlyph},
                                                          {m_home, homeGlyph},
                                                          {m_fresh, freshGlyph},
                                                          {m_close, closeGlyph}};
    for (const auto &entry : glyphs) {
        entry.first->setFont(font);
        entry.first->setText(QString(QChar(entry.second)));
    }
}
