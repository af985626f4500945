#pragma once

#include <QHash>
#include <QMap>
#include <QMargins>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVector>

#include <initializer_list>

class QLayout;
class QWidget;

// The process-wide UI scaling helper. It turns the main window's screen (RunEnv::screenRect and
// RunEnv::scalePercent) into a key of a window's resolution table, records the original geometry
// of widget trees and rescales them from it. Records of a widget or layout go when it is
// destroyed. GUI thread only.
class ScreenScaler : public QObject
{
    Q_OBJECT
public:
    // "1920x1080" -> scaling percent -> (size factor, font point size; -1: scale fonts instead).
    using ResolutionTable = QMap<QString, QMap<double, QPair<double, double>>>;
    struct Lookup
    {
        QString key; // reference width, height and percent joined by "x"
        QPair<double, double> value;
    };

    // One resolution's entries for the scaling steps 100, 125, 150, 175, 200, 225, 250, 300 and 350
    // percent, in that order; a row may end before the last step.
    struct StepRow
    {
        QString resolution;
        QVector<QPair<double, double>> entries;
    };
    // The table of the rows.
    static ResolutionTable tableOfSteps(std::initializer_list<StepRow> rows);

    static ScreenScaler *instance();

    // The entry of the table for the current screen; (1.0, -1.0) when there is none.
    static Lookup findUISizeFactorValue(const ResolutionTable &table);

    double getScaleFactor() const;
    void setBaseSize(int width, int height);
    QSize baseSize() const { return QSize(m_baseWidth, m_baseHeight); }
    // Logs the screen and base sizes; the factor stays as it is.
    void updateScaleFactor();

    // Records the size, minimum and maximum size of the widget and of every widget below it, and
    // the spacing and margins of their layouts.
    void saveOriginalSizes(QWidget *widget);

    // Resizes the widget and its descendants from their original sizes by sizeFactor, sets their
    // fonts (fontPointSize, or the current size times fontFactor for -1; two points less for
    // "teText" and "teTranslation") and scales button icons and label pictures. skipFixedSize
    // leaves descendants with equal minimum and maximum sizes; skipNames (comma-separated object
    // names) leaves those widgets and everything below them.
    void scaleWidgetTree(QWidget *widget, float sizeFactor, float fontFactor, int fontPointSize,
                         bool skipFixedSize, const QString &skipNames);
    // Rescales sizes, minimum and maximum sizes, layout spacings, margins and spacers from the
    // originals; a factor below 0 means the scale factor. Hidden widgets are left alone.
    void scaleWidget(QWidget *widget, double factor);

    // The key of the table entry last applied to a window.
    QString appliedKey(QWidget *widget) const { return m_appliedKeys.value(widget); }
    void setAppliedKey(QWidget *widget, const QString &key);

    // The recorded originals (an invalid size when none).
    bool hasOriginalSize(QWidget *widget) const { return m_originalSizes.contains(widget); }
    QSize originalSize(QWidget *widget) const { return m_originalSizes.value(widget); }
    QSize originalMinimumSize(QWidget *widget) const { return m_originalMinimumSizes.value(widget); }
    QSize originalMaximumSize(QWidget *widget) const { return m_originalMaximumSizes.value(widget); }
    // The number of widgets and layouts with records.
    int recordCount() const;

private:
    explicit ScreenScaler(QObject *parent);

    void saveLayout(QLayout *layout);
    void scaleLayout(QLayout *layout, double factor);
    void applyScaling(QWidget *widget, double factor);
    void watch(QObject *object);
    void forget(const QObject *object);

    QMap<QWidget *, QString> m_appliedKeys;
    int m_baseWidth = 1920;
    int m_baseHeight = 1080;
    double m_scaleFactor = 1.0;
    QHash<QWidget *, QSize> m_originalSizes;
    QHash<QWidget *, QSize> m_originalMinimumSizes;
    QHash<QWidget *, QSize> m_originalMaximumSizes;
    QHash<QLayout *, int> m_originalSpacings;
    QHash<QLayout *, QMargins> m_originalMargins;
    QSet<const QObject *> m_watched;
};
