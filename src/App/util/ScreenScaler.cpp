#include "util/ScreenScaler.h"

#include "QsLog.h"
#include "RunEnv.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QWidget>

#include <iterator>

namespace {

constexpr int noMaximum = QWIDGETSIZE_MAX;

struct Reference
{
    int width;
    int height;
    int lowestPercent;
    int highestPercent;
};

Reference referenceFor(int width, int height)
{
    if (width <= 2048)
        return {1920, 1080, 100, 175};
    if (width <= 2560)
        return height <= 1440 ? Reference{2560, 1440, 100, 225} : Reference{2560, 1600, 100, 300};
    if (width <= 2736)
        return {2736, 1824, 125, 250};
    return {3840, 2160, 100, 350};
}

QString pairText(const QPair<double, double> &pair)
{
    return QStringLiteral("QPair(%1,%2)").arg(pair.first).arg(pair.second);
}

QSize scaled(const QSize &size, double factor)
{
    return QSize(static_cast<int>(size.width() * factor), static_cast<int>(size.height() * factor));
}

// Per dimension: the current maximum when the value is larger, else at least the current minimum.
QSize clamped(const QWidget *widget, const QSize &size)
{
    const QSize low = widget->minimumSize();
    const QSize high = widget->maximumSize();
    const int width = size.width() > high.width() ? high.width() : qMax(size.width(), low.width());
    const int height = size.height() > high.height() ? high.height() : qMax(size.height(), low.height());
    return QSize(width, height);
}

bool isFixed(const QWidget *widget)
{
    return widget->minimumSize() == widget->maximumSize();
}

QStringList splitNames(const QString &names)
{
    return names.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Whether a widget above this one, up to its window, carries one of the names.
bool hasNamedAncestor(const QWidget *widget, const QStringList &names)
{
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        const QString name = up->objectName();
        if (!name.isEmpty() && names.contains(name))
            return true;
    }
    return false;
}

QFont scaledFont(const QWidget *widget, const QFont &current, float fontFactor, int fontPointSize)
{
    QFont font = current;
    if (fontPointSize == -1) {
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * fontFactor);
        return font;
    }
    const QString name = widget->objectName();
    const bool smaller = name == QLatin1String("teText") || name == QLatin1String("teTranslation");
    font.setPointSize(smaller ? fontPointSize - 2 : fontPointSize);
    return font;
}

} // namespace

ScreenScaler::ScreenScaler(QObject *parent) : QObject(parent) {}

ScreenScaler::ResolutionTable ScreenScaler::tableOfSteps(std::initializer_list<StepRow> rows)
{
    static constexpr double steps[] = {100, 125, 150, 175, 200, 225, 250, 300, 350};
    ResolutionTable table;
    for (const StepRow &row : rows) {
        Q_ASSERT(size_t(row.entries.size()) <= std::size(steps));
        QMap<double, QPair<double, double>> &entries = table[row.resolution];
        for (int i = 0; i < row.entries.size() && size_t(i) < std::size(steps); ++i)
            entries.insert(steps[i], row.entries.at(i));
    }
    return table;
}

ScreenScaler *ScreenScaler::instance()
{
    static QPointer<ScreenScaler> scaler;
    if (!scaler)
        scaler = new ScreenScaler(QCoreApplication::instance());
    return scaler;
}

ScreenScaler::Lookup ScreenScaler::findUISizeFactorValue(const ResolutionTable &table)
{
    const QRect &available = RunEnv::screenRect;
    const int width = available.right() - available.left() + 1;
    const int height = available.bottom() - available.top() + 1;
    const Reference reference = referenceFor(width, height);
    const int percent = qBound(reference.lowestPercent, RunEnv::scalePercent, reference.highestPercent);
    const QString resolution = QStringLiteral("%1x%2").arg(reference.width).arg(reference.height);
    QLOG_DEBUG() << "findUISizeFactorValue calculate SceenRect width:" << reference.width
                 << " height:" << reference.height << " scale: " << percent;

    Lookup result;
    result.key = resolution + QStringLiteral("x%1").arg(percent);
    const auto entries = table.constFind(resolution);
    if (entries != table.constEnd() && entries->contains(double(percent))) {
        result.value = entries->value(double(percent));
        QLOG_DEBUG() << "findUISizeFactorValue get desiredUISizeFactorValue:" << pairText(result.value);
    } else {
        result.value = qMakePair(1.0, -1.0);
        QLOG_DEBUG() << "findUISizeFactorValue  the uisizeFactor value was not found.default "
                        "desiredUISizeFactorValue:"
                     << pairText(result.value);
    }
    return result;
}

double ScreenScaler::getScaleFactor() const
{
    QLOG_DEBUG() << "ScreenScaler::getScaleFactor=" << m_scaleFactor;
    return m_scaleFactor;
}

void ScreenScaler::setBaseSize(int width, int height)
{
    m_baseWidth = width;
    m_baseHeight = height;
}

void ScreenScaler::updateScaleFactor()
{
    if (!RunEnv::screen) {
        QLOG_DEBUG() << "RunEnv::screen is nullptr.";
        return;
    }
    const QSize size = RunEnv::screen->size();
    QLOG_DEBUG() << "ScreenScaler::updateScaleFactor "
                 << "screenSize:w " << size.width() << " h " << size.height() << ",baseWidth:w "
                 << m_baseWidth << " h " << m_baseHeight << " m_scaleFactor:" << m_scaleFactor;
}

void ScreenScaler::setAppliedKey(QWidget *widget, const QString &key)
{
    if (!widget)
        return;
    watch(widget);
    m_appliedKeys.insert(widget, key);
}

int ScreenScaler::recordCount() const
{
    QSet<const void *> objects;
    for (auto it = m_originalSizes.cbegin(); it != m_originalSizes.cend(); ++it)
        objects.insert(it.key());
    for (auto it = m_originalSpacings.cbegin(); it != m_originalSpacings.cend(); ++it)
        objects.insert(it.key());
    for (auto it = m_appliedKeys.cbegin(); it != m_appliedKeys.cend(); ++it)
        objects.insert(it.key());
    return objects.size();
}

void ScreenScaler::watch(QObject *object)
{
    const QObject *key = object;
    if (m_watched.contains(key))
        return;
    m_watched.insert(key);
    // The pointers are taken now: at destruction only their values are compared.
    auto *widget = qobject_cast<QWidget *>(object);
    auto *layout = qobject_cast<QLayout *>(object);
    connect(object, &QObject::destroyed, this, [this, key, widget, layout] {
        m_watched.remove(key);
        if (widget) {
            m_appliedKeys.remove(widget);
            m_originalSizes.remove(widget);
            m_originalMinimumSizes.remove(widget);
            m_originalMaximumSizes.remove(widget);
        }
        if (layout) {
            m_originalSpacings.remove(layout);
            m_originalMargins.remove(layout);
        }
    });
}

void ScreenScaler::saveOriginalSizes(QWidget *widget)
{
    if (!widget)
        return;
    watch(widget);
    m_originalSizes.insert(widget, widget->size());
    m_originalMinimumSizes.insert(widget, widget->minimumSize());
    m_originalMaximumSizes.insert(widget, widget->maximumSize());
    if (widget->layout())
        saveLayout(widget->layout());
    for (QObject *child : widget->children()) {
        if (auto *childWidget = qobject_cast<QWidget *>(child))
            saveOriginalSizes(childWidget);
    }
}

void ScreenScaler::saveLayout(QLayout *layout)
{
    watch(layout);
    m_originalSpacings.insert(layout, layout->spacing());
    m_originalMargins.insert(layout, layout->contentsMargins());
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout *inner = layout->itemAt(i)->layout())
            saveLayout(inner);
    }
}

void ScreenScaler::scaleWidgetTree(QWidget *widget, float sizeFactor, float fontFactor, int fontPointSize,
                                   bool skipFixedSize, const QString &skipNames)
{
    if (!widget)
        return;
    if (!m_originalSizes.contains(widget)) {
        QLOG_DEBUG() << "to save originalSizes:" << widget->objectName();
        saveOriginalSizes(widget);
    }
    const QStringList skipped = splitNames(skipNames);
    const QList<QWidget *> descendants = widget->findChildren<QWidget *>();
    // Fonts scale from their values before this call: a parent's new font must not reach a child
    // that inherits it and be scaled again there.
    QHash<QWidget *, QFont> fonts;
    fonts.insert(widget, widget->font());
    for (QWidget *child : descendants)
        fonts.insert(child, child->font());

    if (!skipped.contains(widget->objectName())) {
        const QSize base = m_originalSizes.value(widget, widget->size());
        widget->resize(clamped(widget, scaled(base, sizeFactor)));
        widget->setFont(scaledFont(widget, fonts.value(widget), fontFactor, fontPointSize));
    }

    for (QWidget *child : descendants) {
        if (!skipped.isEmpty()) {
            const QString name = child->objectName();
            if ((!name.isEmpty() && skipped.contains(name)) || hasNamedAncestor(child, skipped))
                continue;
        }
        const bool fixed = isFixed(child);
        if (skipFixedSize && fixed)
            continue;
        const QSize base = m_originalSizes.value(child, child->size());
        if (fixed && m_originalSizes.contains(child)) {
            const QSize low = m_originalMinimumSizes.value(child);
            if (low.width() >= 1 && low.height() >= 1)
                child->setMinimumSize(scaled(low, sizeFactor));
            const QSize high = m_originalMaximumSizes.value(child);
            if (!(high.width() == noMaximum && high.height() == noMaximum))
                child->setMaximumSize(scaled(high, sizeFactor));
        }
        child->resize(clamped(child, scaled(base, sizeFactor)));
        child->setFont(scaledFont(child, fonts.value(child), fontFactor, fontPointSize));

        auto *button = qobject_cast<QAbstractButton *>(child);
        auto *label = qobject_cast<QLabel *>(child);
        if (button && !button->icon().isNull()) {
            QSize icon = scaled(button->iconSize(), sizeFactor);
            if (icon.width() > button->width() || icon.height() > button->height())
                icon = QSize(button->width() - 10, button->height() - 10);
            button->setIconSize(icon);
        } else if (label && !label->pixmap(Qt::ReturnByValue).isNull()) {
            const QPixmap picture = label->pixmap(Qt::ReturnByValue);
            QSize size = scaled(picture.size(), sizeFactor);
            if (size.width() > label->width() || size.height() > label->height())
                size = label->size();
            label->setPixmap(picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        child->update();
    }
}

void ScreenScaler::scaleWidget(QWidget *widget, double factor)
{
    if (!widget)
        return;
    if (!m_originalSizes.contains(widget))
        saveOriginalSizes(widget);
    applyScaling(widget, factor);
}

void ScreenScaler::scaleLayout(QLayout *layout, double factor)
{
    if (m_originalSpacings.contains(layout)) {
        layout->setSpacing(static_cast<int>(m_originalSpacings.value(layout) * factor));
        const QMargins margins = m_originalMargins.value(layout);
        layout->setContentsMargins(
            static_cast<int>(margins.left() * factor), static_cast<int>(margins.top() * factor),
            static_cast<int>(margins.right() * factor), static_cast<int>(margins.bottom() * factor));
    }
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QLayout *inner = item->layout()) {
            if (m_originalSpacings.contains(inner))
                scaleLayout(inner, factor);
        } else if (QWidget *held = item->widget()) {
            applyScaling(held, factor);
        } else if (QSpacerItem *spacer = item->spacerItem()) {
            const QSize hint = spacer->sizeHint();
            if (hint.width() >= 1 && hint.height() >= 1) {
                const QSize size = scaled(hint, factor);
                spacer->changeSize(size.width(), size.height(), QSizePolicy::Minimum, QSizePolicy::Minimum);
            }
        }
    }
}

void ScreenScaler::applyScaling(QWidget *widget, double factor)
{
    if (!widget || (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
        return;
    if (factor < 0)
        factor = m_scaleFactor;
    if (m_originalSizes.contains(widget)) {
        const QSize low = m_originalMinimumSizes.value(widget);
        if (low.width() >= 1 && low.height() >= 1)
            widget->setMinimumSize(scaled(low, factor));
        const QSize high = m_originalMaximumSizes.value(widget);
        if (!(high.width() == noMaximum && high.height() == noMaximum))
            widget->setMaximumSize(scaled(high, factor));
        widget->resize(scaled(m_originalSizes.value(widget), factor));
    }
    if (QLayout *layout = widget->layout())
        scaleLayout(layout, factor);
    for (QObject *child : widget->children()) {
        auto *childWidget = qobject_cast<QWidget *>(child);
        if (childWidget && childWidget->parentWidget() == widget)
            applyScaling(childWidget, factor);
    }
}
