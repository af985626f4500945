#include "form/dialog/TesterEncryptDialog.h"

#include "qui/Toast.h"
#include "util/QAESEncryption.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>

namespace {

constexpr int keyBytes = 24;
constexpr int blockBytes = 16;

enum class Direction
{
    Encrypt,
    Decrypt
};

QString keyLengthError(const QByteArray &key)
{
    return QStringLiteral("密钥长度必须为24字节，当前为%1字节").arg(key.size());
}

// One named field of an object, rewritten in place. Plain values never reach a trace.
bool transformField(QJsonObject &object, const QString &name, Direction direction, const QByteArray &key,
                    QString *error)
{
    const bool encrypting = direction == Direction::Encrypt;
    if (!object.contains(name)) {
        qDebug().noquote() << QStringLiteral("对象不包含%1字段").arg(name);
        return false;
    }
    const QString text = object.value(name).toString();
    if (!encrypting)
        qDebug().noquote() << QStringLiteral("找到%1字段，值:").arg(name) << text;
    if (text.isEmpty()) {
        qDebug().noquote() << QStringLiteral("%1字段为空，跳过%2").arg(name, encrypting ? "加密" : "解密");
        return false;
    }
    const TesterEncryptDialog::CipherResult result =
        encrypting ? TesterEncryptDialog::encrypt(text.toUtf8(), key)
                   : TesterEncryptDialog::decrypt(QByteArray::fromBase64(text.toUtf8()), key);
    if (!result.ok()) {
        qDebug().noquote() << QStringLiteral("%1%2失败:").arg(name, encrypting ? "加密" : "解密")
                           << result.error;
        if (error && error->isEmpty())
            *error = result.error;
        return false;
    }
    const QString value =
        encrypting ? QString::fromLatin1(result.bytes.toBase64()) : QString::fromUtf8(result.bytes);
    object.insert(name, value);
    if (encrypting)
        qDebug().noquote() << QStringLiteral("%1加密结果:").arg(name) << value;
    return true;
}

bool keySecretFields(QJsonObject &object, Direction direction, const QByteArray &key, QString *error)
{
    const bool encrypting = direction == Direction::Encrypt;
    qDebug().noquote() << (encrypting ? QStringLiteral("检查对象字段进行加密，对象包含")
                                      : QStringLiteral("检查对象字段，对象包含"))
                       << object.size() << QStringLiteral("个字段");
    bool changed = transformField(object, QStringLiteral("appKey"), direction, key, error);
    changed = transformField(object, QStringLiteral("appSecret"), direction, key, error) || changed;
    qDebug().noquote() << (encrypting ? QStringLiteral("对象加密处理完成，是否修改:")
                                      : QStringLiteral("对象处理完成，是否修改:"))
                       << (changed ? QStringLiteral("是") : QStringLiteral("否"));
    return changed;
}

bool arrayTree(QJsonArray &array, Direction direction, const QByteArray &key, int &objects, int &changed,
               QString *error);

bool objectTree(QJsonObject &object, Direction direction, const QByteArray &key, int &objects, int &changed,
                QString *error)
{
    ++objects;
    bool modified = false;
    if (keySecretFields(object, direction, key, error)) {
        modified = true;
        ++changed;
    }
    for (const QString &name : object.keys()) {
        const QJsonValue value = object.value(name);
        if (value.isObject()) {
            QJsonObject child = value.toObject();
            if (objectTree(child, direction, key, objects, changed, error)) {
                object.insert(name, child);
                modified = true;
            }
        } else if (value.isArray()) {
            QJsonArray child = value.toArray();
            if (arrayTree(child, direction, key, objects, changed, error)) {
                object.insert(name, child);
                modified = true;
            }
        }
    }
    return modified;
}

bool arrayTree(QJsonArray &array, Direction direction, const QByteArray &key, int &objects, int &changed,
               QString *error)
{
    bool modified = false;
    for (int i = 0; i < array.size(); ++i) {
        const QJsonValue value = array.at(i);
        if (value.isObject()) {
            QJsonObject child = value.toObject();
            if (objectTree(child, direction, key, objects, changed, error)) {
                array.replace(i, child);
                modified = true;
            }
        } else if (value.isArray()) {
            QJsonArray child = value.toArray();
            if (arrayTree(child, direction, key, objects, changed, error)) {
                array.replace(i, child);
                modified = true;
            }
        }
    }
    return modified;
}

} // namespace

void TesterEncryptDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("TesterEncryptDialog"));
    dialog->resize(739, 528);
    dialog->setWindowTitle(QStringLiteral("Dialog"));
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    labelFile = new QLabel(QStringLiteral("文件"), dialog);
    labelFile->setObjectName(QStringLiteral("labelFile"));
    pbSelectFile = new QPushButton(QStringLiteral("选择文件"), dialog);
    pbSelectFile->setObjectName(QStringLiteral("pbSelectFile"));
    leFilePath = new QLineEdit(dialog);
    leFilePath->setObjectName(QStringLiteral("leFilePath"));
    leFilePath->setReadOnly(true);
    gridLayout->addWidget(labelFile, 0, 0);
    gridLayout->addWidget(pbSelectFile, 0, 1);
    gridLayout->addWidget(leFilePath, 0, 2);

    label = new QLabel(QStringLiteral("Key"), dialog);
    label->setObjectName(QStringLiteral("label"));
    leKey = new QLineEdit(dialog);
    leKey->setObjectName(QStringLiteral("leKey"));
    gridLayout->addWidget(label, 1, 0);
    gridLayout->addWidget(leKey, 1, 1, 1, 2);

    label_3 = new QLabel(QStringLiteral("内容"), dialog);
    label_3->setObjectName(QStringLiteral("label_3"));
    lePlainText = new QTextEdit(dialog);
    lePlainText->setObjectName(QStringLiteral("lePlainText"));
    gridLayout->addWidget(label_3, 2, 0);
    gridLayout->addWidget(lePlainText, 2, 1, 1, 2);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);
    horizontalLayout->setContentsMargins(0, 0, horizontalLayout->contentsMargins().right(),
                                         horizontalLayout->contentsMargins().bottom());
    const auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, dialog);
        b->setObjectName(QLatin1String(name));
        horizontalLayout->addWidget(b);
        return b;
    };
    pbDecrypt = button("pbDecrypt", QStringLiteral("解密"));
    pbEncrypt = button("pbEncrypt", QStringLiteral("加密"));
    pbDecryptKeySecret = button("pbDecryptKeySecret", QStringLiteral("解密key和secret"));
    pbEncryptKeySecret = button("pbEncryptKeySecret", QStringLiteral("加密key和secret"));
    pbCopyPlainText = button("pbCopyPlainText", QStringLiteral("复制"));
    pbClear = button("pbClear", QStringLiteral("清除"));
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    gridLayout->addLayout(horizontalLayout, 3, 1, 1, 2);
}

TesterEncryptDialog::TesterEncryptDialog(QWidget *parent) : QDialog(parent), ui(new TesterEncryptDialogUi)
{
    ui->setupUi(this);
    QMetaObject::connectSlotsByName(this);
    setWindowTitle(QStringLiteral("加解密工具"));
    ui->leKey->setText(QString());
}

TesterEncryptDialog::~TesterEncryptDialog()
{
    delete ui;
}

TesterEncryptDialog::CipherResult TesterEncryptDialog::encrypt(const QByteArray &plain, const QByteArray &key)
{
    if (key.size() != keyBytes)
        return {{}, keyLengthError(key)};
    return {aes192EcbEncrypt(plain, key), {}};
}

TesterEncryptDialog::CipherResult TesterEncryptDialog::decrypt(const QByteArray &cipher,
                                                               const QByteArray &key)
{
    if (key.size() != keyBytes)
        return {{}, keyLengthError(key)};
    if (cipher.isEmpty() || cipher.size() % blockBytes != 0)
        return {{}, QStringLiteral("密文长度不是16字节的整数倍（%1字节）").arg(cipher.size())};
    // The padding is checked whole: a wrong key or damaged text gives no plausible PKCS #7 tail.
    const QByteArray raw = QAESEncryption::decrypt(QAESEncryption::Aes192, QAESEncryption::Ecb, cipher, key,
                                                   QByteArray(), QAESEncryption::Pkcs7Padding);
    const int pad = raw.isEmpty() ? 0 : static_cast<unsigned char>(raw.back());
    bool padded = pad >= 1 && pad <= blockBytes && pad <= raw.size();
    for (int i = raw.size() - pad; padded && i < raw.size(); ++i)
        padded = static_cast<unsigned char>(raw.at(i)) == pad;
    if (!padded)
        return {{}, QStringLiteral("填充无效，密钥或密文不正确")};
    return {raw.left(raw.size() - pad), {}};
}

bool TesterEncryptDialog::encryptKeySecretFields(QJsonObject &object, const QByteArray &key, QString *error)
{
    return keySecretFields(object, Direction::Encrypt, key, error);
}

bool TesterEncryptDialog::decryptKeySecretFields(QJsonObject &object, const QByteArray &key, QString *error)
{
    return keySecretFields(object, Direction::Decrypt, key, error);
}

bool TesterEncryptDialog::encryptObjectTree(QJsonObject &object, const QByteArray &key, int &objects,
                                            int &changed, QString *error)
{
    return objectTree(object, Direction::Encrypt, key, objects, changed, error);
}

bool TesterEncryptDialog::decryptObjectTree(QJsonObject &object, const QByteArray &key, int &objects,
                                            int &changed, QString *error)
{
    return objectTree(object, Direction::Decrypt, key, objects, changed, error);
}

bool TesterEncryptDialog::encryptArrayTree(QJsonArray &array, const QByteArray &key, int &objects,
                                           int &changed, QString *error)
{
    return arrayTree(array, Direction::Encrypt, key, objects, changed, error);
}

bool TesterEncryptDialog::decryptArrayTree(QJsonArray &array, const QByteArray &key, int &objects,
                                           int &changed, QString *error)
{
    return arrayTree(array, Direction::Decrypt, key, objects, changed, error);
}

QByteArray TesterEncryptDialog::readFileContent(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Toast::showTip(1, QStringLiteral("读取失败: ") + file.errorString(), tipMs);
        qDebug().noquote() << QStringLiteral("文件读取失败:") << file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();
    qDebug().noquote() << QStringLiteral("文件读取成功，大小:") << bytes.size() << QStringLiteral("字节");
    if (bytes.size() > largeFileBytes) {
        Toast::showTip(1, QStringLiteral("文件较大，可能会影响显示和处理性能"), tipMs);
        qDebug().noquote() << QStringLiteral("文件过大警告，大小:") << double(bytes.size()) / largeFileBytes
                           << QStringLiteral("MB");
    }
    return bytes;
}

QString TesterEncryptDialog::askFilePath()
{
    return QFileDialog::getOpenFileName(this, QStringLiteral("选择文件"), QString(),
                                        QStringLiteral("所有文件 (*.*)"));
}

void TesterEncryptDialog::on_pbEncrypt_clicked()
{
    const QByteArray key = ui->leKey->text().toUtf8();
    const QString content = ui->lePlainText->toPlainText();
    if (content.isEmpty()) {
        Toast::showTip(1, QStringLiteral("内容为空，无法加密"), tipMs);
        return;
    }
    const CipherResult result = encrypt(content.toUtf8(), key);
    if (!result.ok()) {
        Toast::showTip(1, QStringLiteral("加密失败: ") + result.error, tipMs);
        return;
    }
    qDebug().noquote() << QStringLiteral("on_pbEncrypt_clicked cipherText:") << result.bytes.toHex();
    ui->lePlainText->setPlainText(QString::fromLatin1(result.bytes.toBase64()));
    Toast::showTip(0, QStringLiteral("加密完成"), tipMs);
}

void TesterEncryptDialog::on_pbDecrypt_clicked()
{
    const QByteArray key = ui->leKey->text().toUtf8();
    const QString content = ui->lePlainText->toPlainText();
    if (content.isEmpty()) {
        Toast::showTip(1, QStringLiteral("内容为空，无法解密"), tipMs);
        return;
    }
    const QByteArray cipher = QByteArray::fromBase64(content.toUtf8());
    qDebug().noquote() << QStringLiteral("on_pbDecrypt_clicked cipherText:") << cipher.toHex();
    const CipherResult result = decrypt(cipher, key);
    if (!result.ok()) {
        Toast::showTip(1, QStringLiteral("解密失败: ") + result.error, tipMs);
        return;
    }
    ui->lePlainText->setPlainText(QString::fromUtf8(result.bytes));
    Toast::showTip(0, QStringLiteral("解密完成"), tipMs);
}

void TesterEncryptDialog::on_pbEncryptKeySecret_clicked()
{
    transformKeySecret(true);
}

void TesterEncryptDialog::on_pbDecryptKeySecret_clicked()
{
    transformKeySecret(false);
}

void TesterEncryptDialog::transformKeySecret(bool encrypting)
{
    const QString verb = encrypting ? QStringLiteral("加密") : QStringLiteral("解密");
    const QString content = ui->lePlainText->toPlainText();
    if (content.isEmpty()) {
        Toast::showTip(1, QStringLiteral("内容为空，请先输入要%1的内容").arg(verb), tipMs);
        qDebug().noquote() << QStringLiteral("%1key和secret失败：内容为空").arg(verb);
        return;
    }
    const QString keyText = ui->leKey->text();
    if (keyText.isEmpty()) {
        Toast::showTip(1, QStringLiteral("请先输入%1密钥").arg(verb), tipMs);
        qDebug().noquote() << QStringLiteral("%1key和secret失败：密钥为空").arg(verb);
        return;
    }
    const QByteArray key = keyText.toUtf8();
    qDebug().noquote() << QStringLiteral("开始解析JSON内容，长度:") << content.size();
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(content.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        Toast::showTip(1, QStringLiteral("无法解析JSON内容，请确保内容是有效的JSON格式"), tipMs);
        qDebug().noquote() << QStringLiteral("JSON解析失败，内容可能不是有效的JSON格式");
        return;
    }
    qDebug().noquote() << (encrypting ? QStringLiteral("JSON解析成功，开始处理加密")
                                      : QStringLiteral("JSON解析成功，开始处理"));
    int objects = 0;
    int changed = 0;
    QString error;
    const Direction walk = encrypting ? Direction::Encrypt : Direction::Decrypt;
    if (document.isObject()) {
        QJsonObject root = document.object();
        objectTree(root, walk, key, objects, changed, &error);
        document = QJsonDocument(root);
    } else if (document.isArray()) {
        QJsonArray root = document.array();
        arrayTree(root, walk, key, objects, changed, &error);
        document = QJsonDocument(root);
    }
    qDebug().noquote() << (encrypting ? QStringLiteral("加密处理完成，共处理")
                                      : QStringLiteral("处理完成，共处理"))
                       << objects << QStringLiteral("个对象，成功%1").arg(verb) << changed
                       << QStringLiteral("个对象");
    if (changed == 0) {
        const QString text = error.isEmpty() ? QStringLiteral("未找到可%1的appKey和appSecret字段").arg(verb)
                                             : QStringLiteral("%1失败: ").arg(verb) + error;
        Toast::showTip(1, text, tipMs);
        qDebug().noquote() << text;
        return;
    }
    ui->lePlainText->setPlainText(QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
    const QString done = QStringLiteral("已成功%1JSON中的appKey和appSecret，共处理%2个对象，成功%1%3个")
                             .arg(verb)
                             .arg(objects)
                             .arg(changed);
    if (error.isEmpty())
        Toast::showTip(0, done, tipMs);
    else
        Toast::showTip(1, done + QStringLiteral("；部分字段%1失败: ").arg(verb) + error, tipMs);
    qDebug().noquote() << QStringLiteral("%1成功，结果已显示，长度:").arg(verb)
                       << ui->lePlainText->toPlainText().size();
}

void TesterEncryptDialog::on_pbSelectFile_clicked()
{
    const QString path = askFilePath();
    if (path.isEmpty())
        return;
    ui->leFilePath->setText(path);
    qDebug().noquote() << QStringLiteral("选择文件:") << path;
    const QByteArray bytes = readFileContent(path);
    if (bytes.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("文件大小:") << bytes.size() << QStringLiteral("字节");
    ui->lePlainText->setPlainText(QString::fromUtf8(bytes));
    Toast::showTip(0, QStringLiteral("文件内容已加载"), tipMs);
}

void TesterEncryptDialog::on_pbCopyPlainText_clicked()
{
    const QString content = ui->lePlainText->toPlainText();
    if (content.isEmpty())
        return;
    QApplication::clipboard()->setText(content);
    Toast::showTip(0, QStringLiteral("内容已复制到剪贴板"), tipMs);
    qDebug().noquote() << QStringLiteral("内容已复制到剪贴板，长度:") << content.size();
}

void TesterEncryptDialog::on_pbClear_clicked()
{
    ui->lePlainText->clear();
    Toast::showTip(0, QStringLiteral("内容已清除"), tipMs);
    qDebug().noquote() << QStringLiteral("文本内容已清除");
}
