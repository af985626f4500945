#pragma once

#include <QByteArray>
#include <QObject>

// AES (FIPS-197) with 128-, 192- and 256-bit keys in ECB, CBC, CFB (128-bit segments) and OFB.
// Errors are reported by an empty result.
class QAESEncryption : public QObject
{
    Q_OBJECT
public:
    enum Level
    {
        Aes128 = 0,
        Aes192 = 1,
        Aes256 = 2
    };
    enum Mode
    {
        Ecb = 0,
        Cbc = 1,
        Cfb = 2,
        Ofb = 3
    };
    enum Padding
    {
        ZeroPadding = 0,
        Pkcs7Padding = 1,
        IsoPadding = 2
    };

    QAESEncryption(Level level, Mode mode, Padding padding = IsoPadding);

    // Pads the text and encrypts it; empty on a wrong key length or a missing 16-byte vector.
    QByteArray encode(const QByteArray &rawText, const QByteArray &key, const QByteArray &iv = QByteArray());
    // Decrypts; the padding stays in the result. Empty also when the text is not whole blocks.
    QByteArray decode(const QByteArray &rawText, const QByteArray &key, const QByteArray &iv = QByteArray());
    // The key schedule: 16 bytes per round key, Nr + 1 round keys.
    QByteArray expandKey(const QByteArray &key, bool unused = false);
    QByteArray removePadding(const QByteArray &rawText);

    static QByteArray crypt(Level level, Mode mode, const QByteArray &rawText, const QByteArray &key,
                            const QByteArray &iv = QByteArray(), Padding padding = IsoPadding);
    static QByteArray decrypt(Level level, Mode mode, const QByteArray &rawText, const QByteArray &key,
                              const QByteArray &iv = QByteArray(), Padding padding = IsoPadding);
    static QByteArray expandKeyFor(Level level, Mode mode, const QByteArray &key, bool unused = false);
    static QByteArray stripPadding(const QByteArray &rawText, Padding padding);

private:
    static constexpr int kBlockWords = 4;
    static constexpr int kBlockLen = 16;

    bool checkArguments(const QByteArray &key, const QByteArray &iv) const;
    QByteArray padded(const QByteArray &rawText) const;
    QByteArray cipherBlock(const QByteArray &expandedKey, const QByteArray &block) const;
    QByteArray invCipherBlock(const QByteArray &expandedKey, const QByteArray &block) const;

    int m_nk;
    int m_keyLen;
    int m_nr;
    Level m_level;
    Mode m_mode;
    Padding m_padding;
};

// The program's one setting: AES-192, ECB, PKCS #7.
QByteArray aes192EcbEncrypt(const QByteArray &data, const QByteArray &key);
QByteArray aes192EcbDecrypt(const QByteArray &data, const QByteArray &key);
