#include "QAESEncryption.h"

#include <cstdint>

namespace QAESEncryptionTables {

constexpr uint8_t sbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76, //
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0, //
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15, //
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75, //
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84, //
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf, //
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8, //
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2, //
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73, //
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb, //
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79, //
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08, //
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a, //
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e, //
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf, //
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16};

constexpr uint8_t rsbox[256] = {
    0x52, 0x09, 0x6a, 0xd5, 0x30, 0x36, 0xa5, 0x38, 0xbf, 0x40, 0xa3, 0x9e, 0x81, 0xf3, 0xd7, 0xfb, //
    0x7c, 0xe3, 0x39, 0x82, 0x9b, 0x2f, 0xff, 0x87, 0x34, 0x8e, 0x43, 0x44, 0xc4, 0xde, 0xe9, 0xcb, //
    0x54, 0x7b, 0x94, 0x32, 0xa6, 0xc2, 0x23, 0x3d, 0xee, 0x4c, 0x95, 0x0b, 0x42, 0xfa, 0xc3, 0x4e, //
    0x08, 0x2e, 0xa1, 0x66, 0x28, 0xd9, 0x24, 0xb2, 0x76, 0x5b, 0xa2, 0x49, 0x6d, 0x8b, 0xd1, 0x25, //
    0x72, 0xf8, 0xf6, 0x64, 0x86, 0x68, 0x98, 0x16, 0xd4, 0xa4, 0x5c, 0xcc, 0x5d, 0x65, 0xb6, 0x92, //
    0x6c, 0x70, 0x48, 0x50, 0xfd, 0xed, 0xb9, 0xda, 0x5e, 0x15, 0x46, 0x57, 0xa7, 0x8d, 0x9d, 0x84, //
    0x90, 0xd8, 0xab, 0x00, 0x8c, 0xbc, 0xd3, 0x0a, 0xf7, 0xe4, 0x58, 0x05, 0xb8, 0xb3, 0x45, 0x06, //
    0xd0, 0x2c, 0x1e, 0x8f, 0xca, 0x3f, 0x0f, 0x02, 0xc1, 0xaf, 0xbd, 0x03, 0x01, 0x13, 0x8a, 0x6b, //
    0x3a, 0x91, 0x11, 0x41, 0x4f, 0x67, 0xdc, 0xea, 0x97, 0xf2, 0xcf, 0xce, 0xf0, 0xb4, 0xe6, 0x73, //
    0x96, 0xac, 0x74, 0x22, 0xe7, 0xad, 0x35, 0x85, 0xe2, 0xf9, 0x37, 0xe8, 0x1c, 0x75, 0xdf, 0x6e, //
    0x47, 0xf1, 0x1a, 0x71, 0x1d, 0x29, 0xc5, 0x89, 0x6f, 0xb7, 0x62, 0x0e, 0xaa, 0x18, 0xbe, 0x1b, //
    0xfc, 0x56, 0x3e, 0x4b, 0xc6, 0xd2, 0x79, 0x20, 0x9a, 0xdb, 0xc0, 0xfe, 0x78, 0xcd, 0x5a, 0xf4, //
    0x1f, 0xdd, 0xa8, 0x33, 0x88, 0x07, 0xc7, 0x31, 0xb1, 0x12, 0x10, 0x59, 0x27, 0x80, 0xec, 0x5f, //
    0x60, 0x51, 0x7f, 0xa9, 0x19, 0xb5, 0x4a, 0x0d, 0x2d, 0xe5, 0x7a, 0x9f, 0x93, 0xc9, 0x9c, 0xef, //
    0xa0, 0xe0, 0x3b, 0x4d, 0xae, 0x2a, 0xf5, 0xb0, 0xc8, 0xeb, 0xbb, 0x3c, 0x83, 0x53, 0x99, 0x61, //
    0x17, 0x2b, 0x04, 0x7e, 0xba, 0x77, 0xd6, 0x26, 0xe1, 0x69, 0x14, 0x63, 0x55, 0x21, 0x0c, 0x7d};

// Round constants; entries 1 to 10 are used.
constexpr uint8_t rcon[14] = {0x8d, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20,
                              0x40, 0x80, 0x1b, 0x36, 0x6c, 0xd8, 0xab};

inline uint8_t xtime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

inline uint8_t gmul(uint8_t a, uint8_t b)
{
    uint8_t p = 0;
    while (b) {
        if (b & 1)
            p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

// The state holds the block column by column: byte 4 * column + row.
using State = uint8_t[16];

void addRoundKey(State s, const uint8_t *roundKey)
{
    for (int i = 0; i < 16; ++i)
        s[i] ^= roundKey[i];
}

void subBytes(State s, const uint8_t *box)
{
    for (int i = 0; i < 16; ++i)
        s[i] = box[s[i]];
}

// Row r moves r columns to the left (to the right when inverse).
void shiftRows(State s, bool inverse)
{
    uint8_t t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            const int from = inverse ? (c - r + 4) % 4 : (c + r) % 4;
            t[4 * c + r] = s[4 * from + r];
        }
    }
    for (int i = 0; i < 16; ++i)
        s[i] = t[i];
}

void mixColumns(State s)
{
    for (int c = 0; c < 4; ++c) {
        uint8_t *col = s + 4 * c;
        const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = static_cast<uint8_t>(xtime(a0) ^ (xtime(a1) ^ a1) ^ a2 ^ a3);
        col[1] = static_cast<uint8_t>(a0 ^ xtime(a1) ^ (xtime(a2) ^ a2) ^ a3);
        col[2] = static_cast<uint8_t>(a0 ^ a1 ^ xtime(a2) ^ (xtime(a3) ^ a3));
        col[3] = static_cast<uint8_t>((xtime(a0) ^ a0) ^ a1 ^ a2 ^ xtime(a3));
    }
}

void invMixColumns(State s)
{
    for (int c = 0; c < 4; ++c) {
        uint8_t *col = s + 4 * c;
        const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = gmul(a0, 0x0e) ^ gmul(a1, 0x0b) ^ gmul(a2, 0x0d) ^ gmul(a3, 0x09);
        col[1] = gmul(a0, 0x09) ^ gmul(a1, 0x0e) ^ gmul(a2, 0x0b) ^ gmul(a3, 0x0d);
        col[2] = gmul(a0, 0x0d) ^ gmul(a1, 0x09) ^ gmul(a2, 0x0e) ^ gmul(a3, 0x0b);
        col[3] = gmul(a0, 0x0b) ^ gmul(a1, 0x0d) ^ gmul(a2, 0x09) ^ gmul(a3, 0x0e);
    }
}

QByteArray xorArrays(const QByteArray &a, const QByteArray &b)
{
    const int n = qMin(a.size(), b.size());
    QByteArray out(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char>(a.at(i) ^ b.at(i));
    return out;
}

} // namespace QAESEncryptionTables

using namespace QAESEncryptionTables;

QAESEncryption::QAESEncryption(Level level, Mode mode, Padding padding)
    : m_level(level), m_mode(mode), m_padding(padding)
{
    switch (level) {
    case Aes192:
        m_nk = 6;
        m_keyLen = 24;
        m_nr = 12;
        break;
    case Aes256:
        m_nk = 8;
        m_keyLen = 32;
        m_nr = 14;
        break;
    default:
        m_nk = 4;
        m_keyLen = 16;
        m_nr = 10;
        break;
    }
}

QByteArray QAESEncryption::expandKey(const QByteArray &key, bool)
{
    if (key.size() != m_keyLen)
        return QByteArray();
    const int words = kBlockWords * (m_nr + 1);
    QByteArray out(words * 4, Qt::Uninitialized);
    auto *w = reinterpret_cast<uint8_t *>(out.data());
    for (int i = 0; i < m_keyLen; ++i)
        w[i] = static_cast<uint8_t>(key.at(i));
    for (int i = m_nk; i < words; ++i) {
        uint8_t t[4] = {w[4 * (i - 1)], w[4 * (i - 1) + 1], w[4 * (i - 1) + 2], w[4 * (i - 1) + 3]};
        if (i % m_nk == 0) {
            const uint8_t first = t[0];
            t[0] = static_cast<uint8_t>(sbox[t[1]] ^ rcon[i / m_nk]);
            t[1] = sbox[t[2]];
            t[2] = sbox[t[3]];
            t[3] = sbox[first];
        } else if (m_nk == 8 && i % m_nk == 4) {
            for (uint8_t &b : t)
                b = sbox[b];
        }
        for (int j = 0; j < 4; ++j)
            w[4 * i + j] = w[4 * (i - m_nk) + j] ^ t[j];
    }
    return out;
}

QByteArray QAESEncryption::cipherBlock(const QByteArray &expandedKey, const QByteArray &block) const
{
    const auto *rk = reinterpret_cast<const uint8_t *>(expandedKey.constData());
    State s;
    for (int i = 0; i < kBlockLen; ++i)
        s[i] = static_cast<uint8_t>(block.at(i));
    addRoundKey(s, rk);
    for (int round = 1; round < m_nr; ++round) {
        subBytes(s, sbox);
        shiftRows(s, false);
        mixColumns(s);
        addRoundKey(s, rk + kBlockLen * round);
    }
    subBytes(s, sbox);
    shiftRows(s, false);
    addRoundKey(s, rk + kBlockLen * m_nr);
    return QByteArray(reinterpret_cast<const char *>(s), kBlockLen);
}

QByteArray QAESEncryption::invCipherBlock(const QByteArray &expandedKey, const QByteArray &block) const
{
    const auto *rk = reinterpret_cast<const uint8_t *>(expandedKey.constData());
    State s;
    for (int i = 0; i < kBlockLen; ++i)
        s[i] = static_cast<uint8_t>(block.at(i));
    addRoundKey(s, rk + kBlockLen * m_nr);
    for (int round = m_nr - 1; round > 0; --round) {
        shiftRows(s, true);
        subBytes(s, rsbox);
        addRoundKey(s, rk + kBlockLen * round);
        invMixColumns(s);
    }
    shiftRows(s, true);
    subBytes(s, rsbox);
    addRoundKey(s, rk);
    return QByteArray(reinterpret_cast<const char *>(s), kBlockLen);
}

bool QAESEncryption::checkArguments(const QByteArray &key, const QByteArray &iv) const
{
    if ((m_mode == Cbc || m_mode == Cfb || m_mode == Ofb) && iv.size() != kBlockLen)
        return false;
    return key.size() == m_keyLen;
}

QByteArray QAESEncryption::padded(const QByteArray &rawText) const
{
    const int p = (kBlockLen - rawText.size() % kBlockLen) % kBlockLen;
    switch (m_padding) {
    case Pkcs7Padding:
        return p == 0 ? rawText + QByteArray(kBlockLen, char(kBlockLen)) : rawText + QByteArray(p, char(p));
    case IsoPadding:
        return p == 0 ? rawText : rawText + char(0x80) + QByteArray(p - 1, '\0');
    default: // ZeroPadding, and whole blocks for any other value
        return rawText + QByteArray(p, '\0');
    }
}

QByteArray QAESEncryption::encode(const QByteArray &rawText, const QByteArray &key, const QByteArray &iv)
{
    if (!checkArguments(key, iv))
        return QByteArray();
    const QByteArray expanded = expandKey(key);
    const QByteArray aligned = padded(rawText);
    const int blocks = aligned.size() / kBlockLen;
    QByteArray out;
    out.reserve(aligned.size());
    switch (m_mode) {
    case Ecb:
        for (int i = 0; i < blocks; ++i)
            out += cipherBlock(expanded, aligned.mid(i * kBlockLen, kBlockLen));
        return out;
    case Cbc: {
        QByteArray chain = iv;
        for (int i = 0; i < blocks; ++i) {
            chain = cipherBlock(expanded, xorArrays(aligned.mid(i * kBlockLen, kBlockLen), chain));
            out += chain;
        }
        return out;
    }
    case Cfb: {
        QByteArray previous = iv;
        for (int i = 0; i < blocks; ++i) {
            previous = xorArrays(aligned.mid(i * kBlockLen, kBlockLen), cipherBlock(expanded, previous));
            out += previous;
        }
        return out;
    }
    case Ofb: {
        QByteArray stream = cipherBlock(expanded, iv);
        while (stream.size() < aligned.size())
            stream += cipherBlock(expanded, stream.right(kBlockLen));
        return xorArrays(aligned, stream);
    }
    }
    return QByteArray();
}

QByteArray QAESEncryption::decode(const QByteArray &rawText, const QByteArray &key, const QByteArray &iv)
{
    if (!checkArguments(key, iv) || rawText.size() % kBlockLen != 0)
        return QByteArray();
    const QByteArray expanded = expandKey(key);
    const int blocks = rawText.size() / kBlockLen;
    QByteArray out;
    out.reserve(rawText.size());
    switch (m_mode) {
    case Ecb:
        for (int i = 0; i < blocks; ++i)
            out += invCipherBlock(expanded, rawText.mid(i * kBlockLen, kBlockLen));
        return out;
    case Cbc: {
        QByteArray chain = iv;
        for (int i = 0; i < blocks; ++i) {
            const QByteArray block = rawText.mid(i * kBlockLen, kBlockLen);
            out += xorArrays(invCipherBlock(expanded, block), chain);
            chain = block;
        }
        return out;
    }
    case Cfb: {
        QByteArray previous = iv;
        for (int i = 0; i < blocks; ++i) {
            const QByteArray block = rawText.mid(i * kBlockLen, kBlockLen);
            out += xorArrays(block, cipherBlock(expanded, previous));
            previous = block;
        }
        return out;
    }
    case Ofb: {
        QByteArray stream = cipherBlock(expanded, iv);
        while (stream.size() < rawText.size())
            stream += cipherBlock(expanded, stream.right(kBlockLen));
        return xorArrays(rawText, stream);
    }
    }
    return QByteArray();
}

QByteArray QAESEncryption::removePadding(const QByteArray &rawText)
{
    return stripPadding(rawText, m_padding);
}

QByteArray QAESEncryption::stripPadding(const QByteArray &rawText, Padding padding)
{
    if (rawText.isEmpty())
        return rawText;
    QByteArray text = rawText;
    switch (padding) {
    case ZeroPadding:
        while (!text.isEmpty() && text.at(text.size() - 1) == '\0')
            text.chop(1);
        break;
    case Pkcs7Padding: {
        const int n = static_cast<signed char>(text.at(text.size() - 1));
        if (n >= 1 && n <= text.size())
            text.chop(n);
        break;
    }
    case IsoPadding: {
        int last = text.size() - 1;
        while (last >= 0 && text.at(last) == '\0')
            --last;
        if (last >= 0 && static_cast<uint8_t>(text.at(last)) == 0x80)
            text.truncate(last);
        break;
    }
    }
    return text;
}

QByteArray QAESEncryption::crypt(Level level, Mode mode, const QByteArray &rawText, const QByteArray &key,
                                 const QByteArray &iv, Padding padding)
{
    return QAESEncryption(level, mode, padding).encode(rawText, key, iv);
}

QByteArray QAESEncryption::decrypt(Level level, Mode mode, const QByteArray &rawText, const QByteArray &key,
                                   const QByteArray &iv, Padding padding)
{
    return QAESEncryption(level, mode, padding).decode(rawText, key, iv);
}

QByteArray QAESEncryption::expandKeyFor(Level level, Mode mode, const QByteArray &key, bool unused)
{
    return QAESEncryption(level, mode, IsoPadding).expandKey(key, unused);
}

QByteArray aes192EcbEncrypt(const QByteArray &data, const QByteArray &key)
{
    return QAESEncryption(QAESEncryption::Aes192, QAESEncryption::Ecb, QAESEncryption::Pkcs7Padding)
        .encode(data, key, QByteArray());
}

QByteArray aes192EcbDecrypt(const QByteArray &data, const QByteArray &key)
{
    return QAESEncryption::stripPadding(QAESEncryption::decrypt(QAESEncryption::Aes192, QAESEncryption::Ecb,
                                                                data, key, QByteArray(),
                                                                QAESEncryption::Pkcs7Padding),
                                        QAESEncryption::Pkcs7Padding);
}
