#pragma once

#include "config/Engines.h"
#include "device/ContextContainer.h"
#include "qui/control/IZContainer.h"

#include <QVariantList>
#include <QWidget>

#include <memory>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class ZComboBox;

// A settings row for a translation pair: caption, source language, "translate into", target
// language. Both boxes store into fields of the current device's setting record; a source
// change can also be mapped onto the target engine's code and written to a further field.
class TranSettingItem : public QWidget, public IZContainer, public IContextBinder
{
    Q_OBJECT
public:
    explicit TranSettingItem(QWidget *parent = nullptr);
    ~TranSettingItem() override;

    void setLanguageLabel(const QString &text);
    ZComboBox *fromComboBox() const;
    ZComboBox *toComboBox() const;

    // Both boxes list the languages of one engine type.
    void setEngineType(Engines::EngineType type, const QString &fromField, const QString &toField);
    // Source and target engines; a source change writes the target engine's code to mappedField.
    void setTranslation(Engines::EngineType fromType, const QString &fromField, Engines::EngineType toType,
                        const QString &mappedField, const QString &toField);
    void setFromItems(const QStringList &names, const QStringList &datas, const QString &field);
    void setFromCategory(Engines::EngineCatetory category, const QString &field);
    void setToCategory(Engines::EngineCatetory category, const QString &field);

    // Takes the context's setting record and shows its choices.
    void onContextChanged() override;

private slots:
    void onFromLanguageChanged(int index);

private:
    struct Ui;

    void bindBox(ZComboBox *box, const QString &field, const QStringList &names, const QVariantList &values);
    void fillByType(ZComboBox *box, Engines::EngineType type, const QString &field);
    void fillByCategory(ZComboBox *box, Engines::EngineCatetory category, const QString &field);

    Engines::EngineType m_fromType = Engines::ENGINE_UNKNOWN;
    Engines::EngineCatetory m_fromCategory = Engines::CATEGORY_UNKNOWN;
    Engines::EngineType m_toType = Engines::ENGINE_UNKNOWN;
    Engines::EngineCatetory m_toCategory = Engines::CATEGORY_UNKNOWN;
    QString m_mappedField;
    std::unique_ptr<Ui> ui;
};
