#pragma once

#include <QWidget>

// An on/off switch drawn from a pair of pictures. Only a click changes the state and reports it.
class ImageSwitch : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isChecked READ isChecked WRITE setChecked)
    Q_PROPERTY(ButtonStyle buttonStyle READ getButtonStyle WRITE setButtonStyle)
public:
    enum ButtonStyle : int
    {
        ButtonStyle_1 = 0,
        ButtonStyle_2 = 1,
        ButtonStyle_3 = 2,
        ButtonStyle_4 = 3,
    };
    Q_ENUM(ButtonStyle)

    explicit ImageSwitch(QWidget *parent = nullptr);

    bool isChecked() const { return m_checked; }
    ButtonStyle getButtonStyle() const { return m_buttonStyle; }
    // Resource path of the picture painted now.
    QString currentImage() const { return m_currentImage; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void checkedChanged(bool checked);

public slots:
    void setChecked(bool isChecked);
    void setButtonStyle(ImageSwitch::ButtonStyle buttonStyle);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_checked = false;
    ButtonStyle m_buttonStyle = ButtonStyle_4;
    QString m_imageOff;
    QString m_imageOn;
    QString m_currentImage;
};
