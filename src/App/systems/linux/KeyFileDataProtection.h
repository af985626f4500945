#pragma once

#include "systems/IDataProtection.h"

#include <QMutex>
#include <QString>

// Protection with a random per-user key kept in a file readable only by its
// owner (mode 0600), made on first use. Blobs are AES-256-GCM: a format tag,
// a 12-byte nonce, the cipher text and a 16-byte tag.
class KeyFileDataProtection : public IDataProtection
{
public:
    static constexpr int KeySize = 32;
    static constexpr int NonceSize = 12;
    static constexpr int TagSize = 16;

    explicit KeyFileDataProtection(const QString &keyFilePath);

    QByteArray protect(const QByteArray &plain) override;
    bool unprotect(const QByteArray &blob, QByteArray *plain) override;
    bool looksProtected(const QByteArray &blob) const override;

    QString keyFilePath() const { return m_keyFilePath; }

private:
    // Loads the key, creating the key file when it is missing; false when no
    // usable key could be had.
    bool ensureKey(bool create);
    enum class KeyState
    {
        Loaded,
        Missing,
        Unusable
    };
    KeyState readKey();
    bool createKey();

    const QString m_keyFilePath;
    QMutex m_mutex;
    QByteArray m_key;
};
