#pragma once

#include <QVariant>
#include <QVector>
#include <QWidget>

class ClickableLabel;
class QFrame;
class QGridLayout;
class QLabel;
class QMouseEvent;
class QVBoxLayout;

// A titled grid of clickable text options, each with an optional value, closed by a line.
class SectionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SectionWidget(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // Columns for options added from now on.
    void setColumnCount(int count) { columnCount = count; }
    void setLineHidden(bool hidden);
    // One option per label; datas is empty or holds one value per label.
    void addOptions(const QStringList &labels, const QVariantList &datas = QVariantList());
    void addOptionWidget(QWidget *widget);
    // Shows only the options whose text contains keyword (case-sensitive); empty shows all.
    void filterOptions(const QString &keyword);

    QVector<ClickableLabel *> options() const { return m_options; }
    QGridLayout *grid() const { return m_glt; }

signals:
    void labelSelected(QString label, QVariant data);

private slots:
    void label_clicked(QMouseEvent *e);

private:
    void placeInGrid(QWidget *widget);

    QVBoxLayout *m_verticalLayout = nullptr;
    QLabel *m_lbSectionTitle = nullptr;
    QFrame *m_gridFrame = nullptr;
    QGridLayout *m_glt = nullptr;
    QFrame *m_line = nullptr;
    QVector<ClickableLabel *> m_options;
    int columnCount = 4;
};
