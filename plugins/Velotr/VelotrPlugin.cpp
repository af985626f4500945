#include "SpeedTestInterface.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <functional>
#include <memory>

// Times a GET of each server's API base ("<server>/api/"); the first server to answer with an
// HTTP status below 500 wins (a 5xx answer comes from a broken server or edge, and counts as no
// answer). A server text without a scheme is reached over https.
class Velotr : public SpeedTestInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.vexo.kelvarin.plugins.speedtest")
    Q_INTERFACES(SpeedTestInterface)
public:
    // Callers that need answers of their own make further instances through the meta-object.
    Q_INVOKABLE Velotr() {}

    // How long one server may take to answer.
    static constexpr int timeoutMs = 5000;

    void checkServer(const QString &server) override
    {
        probe({server}, [this](const QString &fastest) { emit serverUsable(!fastest.isEmpty()); });
    }

    void chooseServer(const QStringList &servers) override
    {
        probe(servers, [this](const QString &fastest) { emit bestServer(fastest); });
    }

    static QUrl apiBase(const QString &server)
    {
        const QString text = server.trimmed();
        if (text.isEmpty())
            return QUrl();
        QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("https://") + text,
                 QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            return QUrl();
        QString path = url.path();
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        url.setPath(path + QStringLiteral("api/"));
        return url;
    }

private:
    struct Round
    {
        std::function<void(const QString &)> done;
        QVector<QPointer<QNetworkReply>> replies;
        int pending = 0;
        bool answered = false;
    };

    QNetworkAccessManager *manager()
    {
        if (!m_manager)
            m_manager = new QNetworkAccessManager(this);
        return m_manager;
    }

    void probe(const QStringList &servers, std::function<void(const QString &)> done)
    {
        auto round = std::make_shared<Round>();
        round->done = std::move(done);
        for (const QString &server : servers) {
            const QUrl url = apiBase(server);
            if (!url.isValid())
                continue;
            QNetworkRequest request(url);
            request.setTransferTimeout(timeoutMs);
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::ManualRedirectPolicy);
            QNetworkReply *reply = manager()->get(request);
            round->replies.append(reply);
            ++round->pending;
            connect(reply, &QNetworkReply::finished, this, [round, reply, server]() {
                reply->deleteLater();
                --round->pending;
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                const bool answered = status.isValid() && status.toInt() < 500;
                if (answered && !round->answered) {
                    round->answered = true;
                    for (const QPointer<QNetworkReply> &other : qAsConst(round->replies)) {
                        if (other && other != reply && other->isRunning())
                            other->abort();
                    }
                    round->done(server);
                } else if (round->pending == 0 && !round->answered) {
                    round->answered = true;
                    round->done(QString());
                }
            });
        }
        // Nothing to ask: the answer still comes from the event loop, as every other one.
        if (round->pending == 0)
            QTimer::singleShot(0, this, [round]() { round->done(QString()); });
    }

    QNetworkAccessManager *m_manager = nullptr;
};

#include "VelotrPlugin.moc"
