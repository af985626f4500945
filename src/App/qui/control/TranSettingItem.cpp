#include "qui/control/TranSettingItem.h"

#include "LangHelper.h"
#include "config/BaseSetting.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "qui/control/ZComboBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

static void initTranslationSettingResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(translation_setting);
        return true;
    }();
    Q_UNUSED(done)
}

struct TranSettingItem::Ui
{
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *fm = nullptr;
    QHBoxLayout *fm3_hlt_2 = nullptr;
    QFrame *fmNativeLang_2 = nullptr;
    QHBoxLayout *fm3_hlt1_3 = nullptr;
    QLabel *lbLanguage = nullptr;
    ZComboBox *cbTranLangFrom = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *lbArrow_2 = nullptr;
    QLabel *fm3_lb2_2 = nullptr;
    QFrame *fmTranLang_2 = nullptr;
    QHBoxLayout *fm3_hlt1_4 = nullptr;
    ZComboBox *cbTranLangTo = nullptr;

    void setupUi(QWidget *row)
    {
        row->setObjectName(QStringLiteral("TranSettingItem"));
        row->resize(518, 22);
        row->setWindowTitle(QString());

        verticalLayout = new QVBoxLayout(row);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        fm = new QFrame(row);
        fm->setObjectName(QStringLiteral("fm"));
        fm->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
        verticalLayout->addWidget(fm);

        fm3_hlt_2 = new QHBoxLayout(fm);
        fm3_hlt_2->setObjectName(QStringLiteral("fm3_hlt_2"));
        fm3_hlt_2->setSpacing(20);
        fm3_hlt_2->setContentsMargins(0, 0, 0, 0);

        fmNativeLang_2 = new QFrame(fm);
        fmNativeLang_2->setObjectName(QStringLiteral("fmNativeLang_2"));
        fmNativeLang_2->setFrameShape(QFrame::NoFrame);
        fm3_hlt_2->addWidget(fmNativeLang_2);

        fm3_hlt1_3 = new QHBoxLayout(fmNativeLang_2);
        fm3_hlt1_3->setObjectName(QStringLiteral("fm3_hlt1_3"));
        fm3_hlt1_3->setSpacing(10);
        fm3_hlt1_3->setContentsMargins(0, 0, 0, 0);

        lbLanguage = new QLabel(fmNativeLang_2);
        lbLanguage->setObjectName(QStringLiteral("lbLanguage"));
        fm3_hlt1_3->addWidget(lbLanguage);

        cbTranLangFrom = new ZComboBox(fmNativeLang_2);
        cbTranLangFrom->setObjectName(QStringLiteral("cbTranLangFrom"));
        cbTranLangFrom->setMinimumSize(150, 0);
        fm3_hlt1_3->addWidget(cbTranLangFrom);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(10);
        const QMargins margins = horizontalLayout->contentsMargins();
        horizontalLayout->setContentsMargins(margins.left(), margins.top(), 0, margins.bottom());
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

        lbArrow_2 = new QLabel(fm);
        lbArrow_2->setObjectName(QStringLiteral("lbArrow_2"));
        lbArrow_2->setPixmap(QPixmap(QStringLiteral(":/resource/image/arrow1.png")));
        horizontalLayout->addWidget(lbArrow_2);

        fm3_lb2_2 = new QLabel(fm);
        fm3_lb2_2->setObjectName(QStringLiteral("fm3_lb2_2"));
        horizontalLayout->addWidget(fm3_lb2_2);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        fm3_hlt_2->addLayout(horizontalLayout);

        fmTranLang_2 = new QFrame(fm);
        fmTranLang_2->setObjectName(QStringLiteral("fmTranLang_2"));
        fmTranLang_2->setFrameShape(QFrame::NoFrame);
        fm3_hlt_2->addWidget(fmTranLang_2);

        fm3_hlt1_4 = new QHBoxLayout(fmTranLang_2);
        fm3_hlt1_4->setObjectName(QStringLiteral("fm3_hlt1_4"));
        fm3_hlt1_4->setSpacing(10);
        fm3_hlt1_4->setContentsMargins(0, 0, 0, 0);

        cbTranLangTo = new ZComboBox(fmTranLang_2);
        cbTranLangTo->setObjectName(QStringLiteral("cbTranLangTo"));
        cbTranLangTo->setMinimumSize(150, 0);
        fm3_hlt1_4->addWidget(cbTranLangTo);
    }
};

TranSettingItem::TranSettingItem(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui>())
{
    initTranslationSettingResources();
    ui->setupUi(this);
    ui->fm3_lb2_2->setText(LangHelper::getUIString(QStringLiteral("fyw"), QStringLiteral("翻译为")));
}

TranSettingItem::~TranSettingItem() = default;

void TranSettingItem::setLanguageLabel(const QString &text)
{
    ui->lbLanguage->setText(text);
}

ZComboBox *TranSettingItem::fromComboBox() const
{
    return ui->cbTranLangFrom;
}

ZComboBox *TranSettingItem::toComboBox() const
{
    return ui->cbTranLangTo;
}

void TranSettingItem::bindBox(ZComboBox *box, const QString &field, const QStringList &names,
                              const QVariantList &values)
{
    addChildWidget(box);
    box->setFieldNames({field});
    box->addItems(names, values);
    QUIHelper::setCompleter(box, names);
}

void TranSettingItem::fillByType(ZComboBox *box, Engines::EngineType type, const QString &field)
{
    QStringList names;
    QVariantList values;
    Languages::paramsToDisplayLists(Languages::get()->languageParamsOfType(type, {}), names, values);
    bindBox(box, field, names, values);
}

void TranSettingItem::fillByCategory(ZComboBox *box, Engines::EngineCatetory category, const QString &field)
{
    QStringList names;
    QVariantList values;
    Languages::settingsToDisplayLists(Languages::get()->settingsOfCategory(category), names, values);
    bindBox(box, field, names, values);
}

void TranSettingItem::setEngineType(Engines::EngineType type, const QString &fromField,
                                    const QString &toField)
{
    fillByType(ui->cbTranLangFrom, type, fromField);
    fillByType(ui->cbTranLangTo, type, toField);
    m_fromType = type;
}

void TranSettingItem::setTranslation(Engines::EngineType fromType, const QString &fromField,
                                     Engines::EngineType toType, const QString &mappedField,
                                     const QString &toField)
{
    fillByType(ui->cbTranLangFrom, fromType, fromField);
    fillByType(ui->cbTranLangTo, toType, toField);
    m_fromType = fromType;
    m_toType = toType;
    m_mappedField = mappedField;
    connect(ui->cbTranLangFrom, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TranSettingItem::onFromLanguageChanged, Qt::UniqueConnection);
}

void TranSettingItem::setFromItems(const QStringList &names, const QStringList &datas, const QString &field)
{
    QVariantList values;
    for (const QString &data : datas)
        values.append(data);
    bindBox(ui->cbTranLangFrom, field, names, values);
}

void TranSettingItem::setFromCategory(Engines::EngineCatetory category, const QString &field)
{
    fillByCategory(ui->cbTranLangFrom, category, field);
    m_fromCategory = category;
}

void TranSettingItem::setToCategory(Engines::EngineCatetory category, const QString &field)
{
    fillByCategory(ui->cbTranLangTo, category, field);
    m_toCategory = category;
}

void TranSettingItem::onContextChanged()
{
    DeviceContext *current = context();
    if (!current || !current->setting)
        return;
    addData(current->setting, true);
    refresh();
}

void TranSettingItem::onFromLanguageChanged(int index)
{
    const QString code = ui->cbTranLangFrom->itemData(index).toString();
    const Languages::LanguageParam *param = Languages::get()->switchLanguageParam(m_fromType, code, m_toType);
    if (!param) {
        Toast::showTip(
            1,
            QStringLiteral("翻译语言不支持%1,设置会导致翻译无法生效!").arg(ui->cbTranLangFrom->currentText()),
            2000);
        return;
    }
    DeviceContext *current = context();
    if (current && current->setting)
        current->setting->setText(m_mappedField, param->languageAndAccent());
}
