#include "systems/linux/KeyFileDataProtection.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace KeyFileDataProtectionImpl {

const QByteArray formatTag = QByteArrayLiteral("KDP1");

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const QByteArray &data)
{
    qint64 written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, static_cast<size_t>(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace KeyFileDataProtectionImpl

using namespace KeyFileDataProtectionImpl;

KeyFileDataProtection::KeyFileDataProtection(const QString &keyFilePath) : m_keyFilePath(keyFilePath) {}

bool KeyFileDataProtection::looksProtected(const QByteArray &blob) const
{
    return blob.size() >= formatTag.size() + NonceSize + TagSize && blob.startsWith(formatTag);
}

QByteArray KeyFileDataProtection::protect(const QByteArray &plain)
{
    QMutexLocker lock(&m_mutex);
    if (!ensureKey(true))
        return {};

    QByteArray nonce(NonceSize, Qt::Uninitialized);
    if (RAND_bytes(bytes(nonce), NonceSize) != 1)
        return {};

    CipherContext ctx(EVP_CIPHER_CTX_new());
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    QByteArray tag(TagSize, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(m_key), bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes(formatTag), formatTag.size()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), bytes(cipher), &length, bytes(plain), plain.size()) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), bytes(cipher) + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, tag.data()) != 1) {
        QLOG_ERROR() << "Data protection: encryption failed";
        return {};
    }
    cipher.truncate(length + finalLength);
    return formatTag + nonce + cipher + tag;
}

bool KeyFileDataProtection::unprotect(const QByteArray &blob, QByteArray *plain)
{
    if (!looksProtected(blob))
        return false;
    QMutexLocker lock(&m_mutex);
    if (!ensureKey(false))
        return false;

    const QByteArray nonce = blob.mid(formatTag.size(), NonceSize);
    const QByteArray cipher =
        blob.mid(formatTag.size() + NonceSize, blob.size() - formatTag.size() - NonceSize - TagSize);
    QByteArray tag = blob.right(TagSize);

    CipherContext ctx(EVP_CIPHER_CTX_new());
    QByteArray result(cipher.size(), Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(m_key), bytes(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes(formatTag), formatTag.size()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), bytes(result), &length, bytes(cipher), cipher.size()) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes(result) + length, &finalLength) != 1) {
        return false;
    }
    result.truncate(length + finalLength);
    if (plain)
        *plain = result;
    return true;
}

bool KeyFileDataProtection::ensureKey(bool create)
{
    if (m_key.size() == KeySize)
        return true;
    const KeyState state = readKey();
    if (state == KeyState::Loaded)
        return true;
    return create && state == KeyState::Missing && createKey();
}

KeyFileDataProtection::KeyState KeyFileDataProtection::readKey()
{
    const QByteArray path = QFile::encodeName(m_keyFilePath);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return KeyState::Missing;
        QLOG_ERROR() << "Data protection: cannot open key file" << m_keyFilePath << systemError();
        return KeyState::Unusable;
    }

    bool ok = false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        QLOG_ERROR() << "Data protection: key file is not a file of this user" << m_keyFilePath;
    } else if (info.st_size != KeySize) {
        QLOG_ERROR() << "Data protection: key file has a wrong size" << m_keyFilePath;
    } else {
        if ((info.st_mode & 077) != 0) {
            QLOG_WARN() << "Data protection: key file was readable by others, restricting" << m_keyFilePath;
            ::fchmod(fd, S_IRUSR | S_IWUSR);
        }
        char key[KeySize];
        ok = ::read(fd, key, KeySize) == KeySize;
        if (ok)
            m_key = QByteArray(key, KeySize);
        OPENSSL_cleanse(key, KeySize);
        if (!ok)
            QLOG_ERROR() << "Data protection: cannot read key file" << m_keyFilePath;
    }
    ::close(fd);
    return ok ? KeyState::Loaded : KeyState::Unusable;
}

bool KeyFileDataProtection::createKey()
{
    const QFileInfo info(m_keyFilePath);
    AppHelper::makeDirIfMissing(info.absolutePath());

    QByteArray key(KeySize, Qt::Uninitialized);
    if (RAND_bytes(bytes(key), KeySize) != 1) {
        QLOG_ERROR() << "Data protection: no random key available";
        return false;
    }

    // Written under a temporary name (mkstemp makes it 0600), then linked into
    // place, so a key file is never seen half written and never replaced.
    QByteArray temp = QFile::encodeName(m_keyFilePath + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        QLOG_ERROR() << "Data protection: cannot create key file" << m_keyFilePath << systemError();
        return false;
    }
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, key) && ::fsync(fd) == 0;
    ::close(fd);

    bool ok = false;
    if (!written) {
        QLOG_ERROR() << "Data protection: cannot write key file" << m_keyFilePath << systemError();
    } else if (::link(temp.constData(), QFile::encodeName(m_keyFilePath).constData()) == 0) {
        m_key = key;
        ok = true;
        QLOG_INFO() << "Data protection: new key file" << m_keyFilePath;
    } else if (errno == EEXIST) {
        ok = readKey() == KeyState::Loaded; // made meanwhile by another process
    } else {
        QLOG_ERROR() << "Data protection: cannot place key file" << m_keyFilePath << systemError();
    }
    ::unlink(temp.constData());
    return ok;
}
