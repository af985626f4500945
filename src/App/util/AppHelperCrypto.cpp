#include "util/AppHelper.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "util/QAESEncryption.h"

#include <QTextCodec>

namespace AppHelperCrypto {

const int keyBytes = 24;

// UTF-8 bytes as text, or a null text when they are not valid UTF-8.
QString strictUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return QString();
    return text.isNull() ? QStringLiteral("") : text;
}

QString encrypt(const QString &plainText, const QByteArray &key, const char *caller)
{
    if (key.size() != keyBytes) {
        QLOG_ERROR() << caller << ": the key must be 24 bytes long, it has" << key.size();
        return QString();
    }
    return QString::fromLatin1(aes192EcbEncrypt(plainText.toUtf8(), key).toBase64());
}

} // namespace AppHelperCrypto

QString AppHelper::textKey()
{
    const QVariant value = Configurations::get()->value(QStringLiteral("/Setting/TextKey"));
    return value.isValid() ? value.toString() : InstallationDefaults::textKey();
}

QString AppHelper::encryptText(const QString &plainText)
{
    return AppHelperCrypto::encrypt(plainText, textKey().toUtf8(), "encryptText");
}

QString AppHelper::encryptTextWithKey(const QString &plainText, const QString &key)
{
    return AppHelperCrypto::encrypt(plainText, key.toUtf8(), "encryptTextWithKey");
}

QString AppHelper::decryptText(const QString &encryptedText)
{
    const QByteArray key = textKey().toUtf8();
    if (key.size() != AppHelperCrypto::keyBytes) {
        QLOG_ERROR() << "decryptText: the text key must be 24 bytes long, it has" << key.size();
        return QString();
    }
    // Characters outside the Base64 alphabet, line breaks among them, are skipped.
    const QByteArray cipher = QByteArray::fromBase64(encryptedText.toUtf8());
    const QByteArray padded = QAESEncryption::decrypt(QAESEncryption::Aes192, QAESEncryption::Ecb, cipher,
                                                      key, QByteArray(), QAESEncryption::Pkcs7Padding);
    // A text made by encryptText always ends in 1 to 16 padding bytes of that value.
    const int n = padded.isEmpty() ? 0 : static_cast<unsigned char>(padded.at(padded.size() - 1));
    bool wellPadded = n >= 1 && n <= 16 && n <= padded.size();
    for (int i = padded.size() - n; wellPadded && i < padded.size(); ++i)
        wellPadded = static_cast<unsigned char>(padded.at(i)) == n;
    if (!wellPadded) {
        QLOG_WARN() << "decryptText: not a text encrypted under the text key (" << cipher.size() << "bytes )";
        return QString();
    }
    const QString text = AppHelperCrypto::strictUtf8(padded.left(padded.size() - n));
    if (text.isNull()) {
        QLOG_WARN() << "decryptText: the decrypted bytes are not UTF-8 text";
    }
    return text;
}

QString AppHelper::xorWithKey(const QString &text, const QString &key) const
{
    const QByteArray keyData = key.toUtf8();
    if (keyData.isEmpty()) {
        QLOG_ERROR() << "xorWithKey: empty key";
        return QString();
    }
    QByteArray bytes = text.toUtf8();
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes.at(i) ^ keyData.at(i % keyData.size()));
    return QString::fromUtf8(bytes);
}
