#pragma once

#include "config/PointerSetting.h"

// The settings of the pod mouse: a pointer's settings plus its touch and gesture options, menu
// and product category. Its table leaves out the pointer's subtitle members.
class PodMouseSetting : public PointerSetting
{
    KELVARIN_RECORD(PodMouseSetting)
public:
    PodMouseSetting();
    PodMouseSetting(const PodMouseSetting &other) = default;
    PodMouseSetting &operator=(const PodMouseSetting &other) = default;

    int settingType() const override { return 1; }

    bool m_enableScale = true;
    bool m_enableEdgeScroll = true;
    bool m_enableSmoothScroll = true;
    int m_fingerLeftSwing = 1;
    int m_fingerRightSwing = 1;
    bool m_gptMode = false;
    QString m_hiddenMenu;
    int m_category = 5;
};
