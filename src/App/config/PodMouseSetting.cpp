#include "config/PodMouseSetting.h"

PodMouseSetting::PodMouseSetting()
{
    deviceName = QStringLiteral("podmouse");
    mKey_functions = QStringLiteral("-1,4");
    mKey_functionIndex = -1;
    mKey_function = -1;
}

const MetaClass &PodMouseSetting::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("RedoruControlSetting"), [](MetaClass &t) {
        t.include(BaseSetting::staticMetaClass());
        addEffectFields(t);
        t.add(&PodMouseSetting::m_enableScale, "m_enableScale");
        t.add(&PodMouseSetting::m_enableEdgeScroll, "m_enableEdgeScroll");
        t.add(&PodMouseSetting::m_enableSmoothScroll, "m_enableSmoothScroll");
        t.add(&PodMouseSetting::m_fingerLeftSwing, "m_fingerLeftSwing");
        t.add(&PodMouseSetting::m_fingerRightSwing, "m_fingerRightSwing");
        t.add(&PodMouseSetting::m_gptMode, "m_gptMode");
        t.add(&PodMouseSetting::m_hiddenMenu, "m_hiddenMenu");
        t.add(&PodMouseSetting::m_category, "m_category");
    });
    return table;
}
