#include "SmtpClient.h"

#include "MimeFile.h"
#include "MimeMessage.h"
#include "MimeMultiPart.h"
#include "QsLog.h"

#include <QBuffer>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The message as DATA: every line end CR LF (bare CR and bare LF included), and every line that
// begins with "." sent with one more "." in front.
QByteArray smtpDataOf(const QByteArray &message)
{
    QByteArray data;
    data.reserve(message.size() + message.size() / 64 + 4);
    bool lineStart = true;
    for (int i = 0; i < message.size(); ++i) {
        const char c = message.at(i);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < message.size() && message.at(i + 1) == '\n')
                ++i;
            data += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            data += '.';
        data += c;
        lineStart = false;
    }
    return data;
}

bool smtpHasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool smtpAddressUnsafe(const EmailAddress &address)
{
    const QString &text = address.getAddress();
    return smtpHasLineBreak(text) || smtpHasLineBreak(address.getName()) || text.contains(QLatin1Char('<')) ||
           text.contains(QLatin1Char('>'));
}

bool smtpFilesReadable(const MimePart *part)
{
    if (const auto *file = dynamic_cast<const MimeFile *>(part))
        return file->isReadable();
    if (const auto *multiPart = dynamic_cast<const MimeMultiPart *>(part)) {
        for (const MimePart *child : multiPart->getParts()) {
            if (!smtpFilesReadable(child))
                return false;
        }
    }
    return true;
}

} // namespace

SmtpClient::SmtpClient(const QString &host, int port, ConnectionType connectionType, QObject *parent)
    : QObject(parent), m_host(host), m_port(port)
{
    // Queued connections and signal spies need the argument types by name.
    qRegisterMetaType<SmtpClient::SmtpError>("SmtpClient::SmtpError");
    qRegisterMetaType<SmtpClient::ClientState>("SmtpClient::ClientState");
    setConnectionType(connectionType);
}

SmtpClient::~SmtpClient() = default;

void SmtpClient::setConnectionType(ConnectionType type)
{
    m_connectionType = type;
    delete m_socket;
    if (type == TcpConnection) {
        m_socket = new QTcpSocket(this);
    } else {
        auto *sslSocket = new QSslSocket(this);
        connect(sslSocket, &QSslSocket::encrypted, this, &SmtpClient::socketEncrypted);
        m_socket = sslSocket;
    }
    connect(m_socket, &QAbstractSocket::stateChanged, this, &SmtpClient::socketStateChanged);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &SmtpClient::socketError);
    connect(m_socket, &QIODevice::readyRead, this, &SmtpClient::socketReadyRead);
}

const QString &SmtpClient::getHost() const
{
    return m_host;
}

int SmtpClient::getPort() const
{
    return m_port;
}

SmtpClient::ConnectionType SmtpClient::getConnectionType() const
{
    return m_connectionType;
}

const QString &SmtpClient::getName() const
{
    return m_name;
}

void SmtpClient::setName(const QString &name)
{
    m_name = name;
}

const QString &SmtpClient::getResponseText() const
{
    return m_responseText;
}

int SmtpClient::getResponseCode() const
{
    return m_responseCode;
}

QTcpSocket *SmtpClient::getSocket()
{
    return m_socket;
}

SmtpClient::ClientState SmtpClient::getState() const
{
    return m_state;
}

const QString &SmtpClient::getUser() const
{
    return m_user;
}

bool SmtpClient::hasPassword() const
{
    return !m_password.isEmpty();
}

int SmtpClient::getDefaultWaitTimeout() const
{
    return m_defaultWaitTimeout;
}

void SmtpClient::setDefaultWaitTimeout(int msec)
{
    m_defaultWaitTimeout = msec > 0 ? msec : DefaultWaitTimeout;
}

void SmtpClient::connectToHost()
{
    if (m_state == UnconnectedState)
        changeState(ConnectingState);
}

void SmtpClient::login(const QString &user, const QString &password, AuthMethod method)
{
    if (m_connectionType == TcpConnection) {
        QLOG_WARN() << "SMTP: no login over an unencrypted connection";
        emitError(AuthenticationError);
        return;
    }
    m_user = user;
    m_password = password;
    m_authMethod = method;
    login();
}

void SmtpClient::login()
{
    if (m_isReadyConnected && !m_isAuthenticated)
        changeState(AuthenticatingState);
}

void SmtpClient::sendMail(MimeMessage *message)
{
    if (!m_isReadyConnected)
        return;
    const QString problem = checkMessage(message);
    if (!problem.isEmpty()) {
        QLOG_WARN() << QStringLiteral("SMTP: mail not sent: %1").arg(problem);
        emitError(MailSendingError);
        return;
    }
    m_isMailSent = false;
    m_message = message;
    m_rcptType = 0;
    m_rcptIndex = 0;
    changeState(MailSendingState);
}

QString SmtpClient::checkMessage(const MimeMessage *message) const
{
    if (!message || !message->getContent())
        return QStringLiteral("no content");
    if (smtpAddressUnsafe(message->getSender()))
        return QStringLiteral("unsafe sender");
    for (const auto type : {MimeMessage::To, MimeMessage::Cc, MimeMessage::Bcc}) {
        for (const EmailAddress &address : message->getRecipients(type)) {
            if (smtpAddressUnsafe(address))
                return QStringLiteral("unsafe recipient");
        }
    }
    if (smtpHasLineBreak(message->getSubject()))
        return QStringLiteral("line break in the subject");
    for (const QString &header : message->getCustomHeaders()) {
        if (smtpHasLineBreak(header))
            return QStringLiteral("line break in a custom header");
    }
    if (!smtpFilesReadable(message->getContent()))
        return QStringLiteral("unreadable file part");
    return QString();
}

void SmtpClient::quit()
{
    changeState(DisconnectingState);
}

void SmtpClient::reset()
{
    if (!m_isReadyConnected)
        return;
    m_isReset = false;
    changeState(ResetState);
}

bool SmtpClient::waitForReadyConnected(int msec)
{
    if (m_state == UnconnectedState)
        return false;
    if (m_isReadyConnected)
        return true;
    waitForEvent(msec, &SmtpClient::readyConnected);
    return m_isReadyConnected;
}

bool SmtpClient::waitForAuthenticated(int msec)
{
    if (!m_isReadyConnected)
        return false;
    if (m_isAuthenticated)
        return true;
    waitForEvent(msec, &SmtpClient::authenticated);
    return m_isAuthenticated;
}

bool SmtpClient::waitForMailSent(int msec)
{
    if (!m_isReadyConnected)
        return false;
    if (m_isMailSent)
        return true;
    waitForEvent(msec, &SmtpClient::mailSent);
    return m_isMailSent;
}

bool SmtpClient::waitForReset(int msec)
{
    if (!m_isReadyConnected)
        return false;
    if (m_isReset)
        return true;
    waitForEvent(msec, &SmtpClient::mailReset);
    return m_isReset;
}

bool SmtpClient::waitForEvent(int msec, void (SmtpClient::*signal)())
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool fired = false;
    const auto wanted = connect(this, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    const auto failed = connect(this, &SmtpClient::error, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(msec > 0 ? msec : m_defaultWaitTimeout);
    loop.exec();
    disconnect(wanted);
    disconnect(failed);
    return fired;
}

void SmtpClient::emitError(SmtpClient::SmtpError e)
{
    emit error(e);
}

void SmtpClient::writeCommand(const QByteArray &command, bool secret)
{
    if (secret) {
        const int blank = command.indexOf(' ', command.startsWith("AUTH ") ? 5 : 0);
        QLOG_TRACE() << QStringLiteral("SMTP > %1****")
                            .arg(blank < 0 ? QString() : QString::fromUtf8(command.left(blank + 1)));
    } else {
        QLOG_TRACE() << QStringLiteral("SMTP > %1").arg(QString::fromUtf8(command));
    }
    m_socket->flush();
    m_socket->write(command + "\r\n");
}

void SmtpClient::sendMessage(const QString &text)
{
    writeCommand(text.toUtf8());
}

void SmtpClient::changeState(ClientState state)
{
    const ClientState previous = m_state;
    m_state = state;
    if (state <= DisconnectingState)
        emit stateChanged(state);

    switch (state) {
    case UnconnectedState:
        // Nothing of the session outlives its connection: a new one starts from the greeting.
        m_isReadyConnected = false;
        m_isAuthenticated = false;
        m_isMailSent = false;
        m_isReset = false;
        m_message = nullptr;
        m_replies.clear();
        if (previous != UnconnectedState)
            emit disconnected();
        break;
    case ConnectedState:
        emit connected();
        break;
    case ConnectingState:
        m_replies.clear();
        if (m_connectionType == SslConnection)
            static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(m_host, quint16(m_port));
        else
            m_socket->connectToHost(m_host, quint16(m_port));
        break;
    case AuthenticatingState:
        m_isAuthenticated = false;
        changeState(m_authMethod == AuthLogin ? _AUTH_LOGIN_0 : _AUTH_PLAIN_0);
        break;
    case MailSendingState:
        m_isMailSent = false;
        changeState(_MAIL_0_FROM);
        break;
    case DisconnectingState:
        sendMessage(QStringLiteral("QUIT"));
        m_socket->disconnectFromHost();
        break;
    case ResetState:
        sendMessage(QStringLiteral("RSET"));
        break;
    case _EHLO_State:
    case _TLS_2_EHLO:
        sendMessage(QStringLiteral("EHLO ") + m_name);
        break;
    case _TLS_State:
        changeState(_TLS_0_STARTTLS);
        break;
    case _READY_Connected:
        m_isReadyConnected = true;
        changeState(ReadyState);
        emit readyConnected();
        break;
    case _READY_Authenticated:
        m_isAuthenticated = true;
        m_user.clear();
        m_password.clear();
        m_authMethod = AuthPlain;
        changeState(ReadyState);
        emit authenticated();
        break;
    case _READY_MailSent:
        m_isMailSent = true;
        m_message = nullptr;
        changeState(ReadyState);
        emit mailSent();
        break;
    case _READY_Encrypted:
        changeState(_READY_Connected);
        break;
    case _TLS_0_STARTTLS:
        sendMessage(QStringLiteral("STARTTLS"));
        break;
    case _TLS_1_ENCRYPT:
        // Whatever arrived after the 220 in clear is no reply of the encrypted connection.
        m_replies.clear();
        m_socket->readAll();
        static_cast<QSslSocket *>(m_socket)->startClientEncryption();
        break;
    case _AUTH_PLAIN_0: {
        const QByteArray token = '\0' + m_user.toUtf8() + '\0' + m_password.toUtf8();
        writeCommand("AUTH PLAIN " + token.toBase64(), true);
        break;
    }
    case _AUTH_LOGIN_0:
        sendMessage(QStringLiteral("AUTH LOGIN"));
        break;
    case _AUTH_LOGIN_1_USER:
        writeCommand(m_user.toUtf8().toBase64(), true);
        break;
    case _AUTH_LOGIN_2_PASS:
        writeCommand(m_password.toUtf8().toBase64(), true);
        break;
    case _MAIL_0_FROM:
        sendMessage(QStringLiteral("MAIL FROM:<") + m_message->getSender().getAddress() + QLatin1Char('>'));
        break;
    case _MAIL_1_RCPT_INIT:
        if (m_rcptType > MimeMessage::Bcc) {
            changeState(_MAIL_3_DATA);
        } else {
            ++m_rcptType;
            m_rcptIndex = 0;
            changeState(_MAIL_2_RCPT);
        }
        break;
    case _MAIL_2_RCPT:
        sendNextRecipient();
        break;
    case _MAIL_3_DATA:
        sendMessage(QStringLiteral("DATA"));
        break;
    case _MAIL_4_SEND_DATA:
        sendData();
        break;
    default:
        break;
    }
}

void SmtpClient::sendNextRecipient()
{
    const auto type = MimeMessage::RecipientType(m_rcptType - 1);
    const QList<EmailAddress> &list = m_message->getRecipients(type);
    if (m_rcptIndex >= list.size()) {
        changeState(_MAIL_1_RCPT_INIT);
        return;
    }
    sendMessage(QStringLiteral("RCPT TO:<") + list.at(m_rcptIndex++).getAddress() + QLatin1Char('>'));
}

void SmtpClient::sendData()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    m_message->writeToDevice(&buffer);
    const QByteArray data = smtpDataOf(buffer.data());
    QLOG_TRACE() << QStringLiteral("SMTP > (%1 bytes of message data)").arg(data.size());
    m_socket->write(data);
    writeCommand("\r\n.");
}

void SmtpClient::socketStateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::UnconnectedState)
        changeState(UnconnectedState);
    else if (state == QAbstractSocket::ConnectedState)
        changeState(ConnectedState);
}

void SmtpClient::socketError(QAbstractSocket::SocketError socketError)
{
    QLOG_WARN() << QStringLiteral("SMTP socket error %1: %2").arg(socketError).arg(m_socket->errorString());
    emitError(SocketError);
}

void SmtpClient::socketEncrypted()
{
    if (m_state == _TLS_1_ENCRYPT)
        changeState(_TLS_2_EHLO);
}

void SmtpClient::socketReadyRead()
{
    if (!m_socket->isOpen()) {
        emitError(SocketError);
        return;
    }
    if (!m_replies.feed(m_socket->readAll())) {
        QLOG_WARN() << "SMTP: reply longer than" << SmtpReplyParser::MaxReplySize << "bytes; closing";
        m_replies.clear();
        m_socket->abort();
        emitError(ServerError);
        return;
    }
    while (m_replies.hasReply()) {
        const SmtpReplyParser::Reply reply = m_replies.takeReply();
        m_responseText = reply.text;
        m_responseCode = reply.code;
        QLOG_TRACE() << QStringLiteral("SMTP < %1").arg(reply.text.trimmed());
        if (m_responseCode >= 400 && m_responseCode <= 499)
            emitError(ServerError);
        else if (m_responseCode >= 500 && m_responseCode <= 599)
            emitError(ClientError);
        else
            processResponse();
    }
}

void SmtpClient::processResponse()
{
    const auto expect = [this](int code, ClientState next, SmtpError failure) {
        if (m_responseCode == code)
            changeState(next);
        else
            emitError(failure);
    };
    switch (m_state) {
    case ConnectedState:
        expect(220, _EHLO_State, ServerError);
        break;
    case _EHLO_State:
        expect(250, m_connectionType == TlsConnection ? _TLS_State : _READY_Connected, ServerError);
        break;
    case _TLS_0_STARTTLS:
        expect(220, _TLS_1_ENCRYPT, ServerError);
        break;
    case _TLS_2_EHLO:
        expect(250, _READY_Encrypted, ServerError);
        break;
    case _AUTH_PLAIN_0:
        expect(235, _READY_Authenticated, AuthenticationError);
        break;
    case _AUTH_LOGIN_0:
        expect(334, _AUTH_LOGIN_1_USER, AuthenticationError);
        break;
    case _AUTH_LOGIN_1_USER:
        expect(334, _AUTH_LOGIN_2_PASS, AuthenticationError);
        break;
    case _AUTH_LOGIN_2_PASS:
        expect(235, _READY_Authenticated, AuthenticationError);
        break;
    case _MAIL_0_FROM:
        expect(250, _MAIL_1_RCPT_INIT, MailSendingError);
        break;
    case _MAIL_2_RCPT:
        expect(250, _MAIL_2_RCPT, MailSendingError);
        break;
    case _MAIL_3_DATA:
        expect(354, _MAIL_4_SEND_DATA, MailSendingError);
        break;
    case _MAIL_4_SEND_DATA:
        expect(250, _READY_MailSent, MailSendingError);
        break;
    case ResetState:
        if (m_responseCode == 250) {
            m_isReset = true;
            emit mailReset();
            changeState(ReadyState);
        } else {
            emitError(ServerError);
        }
        break;
    default:
        break;
    }
}
