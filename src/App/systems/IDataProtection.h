#pragma once

#include <QByteArray>

// Per-user data protection: data protected by one user can only be read back by
// the same user. The blob format belongs to the backing.
class IDataProtection
{
public:
    virtual ~IDataProtection() = default;

    // The protected form of the data; empty when protection is not available.
    virtual QByteArray protect(const QByteArray &plain) = 0;
    // True and the original data when the blob was protected for this user.
    virtual bool unprotect(const QByteArray &blob, QByteArray *plain) = 0;
    // Whether the blob has the shape of this backing's protected data, even when
    // it cannot be opened here (another user's key, a damaged blob).
    virtual bool looksProtected(const QByteArray &blob) const = 0;

    // The current user's protection, keyed below the data folder.
    static IDataProtection *currentUser();
};
