#pragma once

#include <QProcess>
#include <QString>

namespace KelvarinTest {

// A TCP listener of another local user (as root: setpriv to "nobody") on [::1]:<port>, which
// counts the connections it takes; each is closed at once.
class OtherUserListener
{
public:
    OtherUserListener() = default;
    ~OtherUserListener();
    OtherUserListener(const OtherUserListener &) = delete;
    OtherUserListener &operator=(const OtherUserListener &) = delete;

    // Whether this process may run one (root, with a "nobody" user).
    static bool possible();
    // Starts it and waits until it listens; false with errorText() otherwise.
    bool start(quint16 port);
    // The connections taken so far.
    int accepted();
    QString errorText() const { return m_error; }

private:
    QProcess m_process;
    QByteArray m_output;
    QString m_error;
};

} // namespace KelvarinTest
