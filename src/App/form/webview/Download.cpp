#include "form/webview/Download.h"

#include "QsLog.h"
#include "browser/NewWindowRules.h"
#include "form/webview/CefViewWidget.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

Download::Download(QObject *parent, CefViewWidget *view) : QObject(parent), m_view(view)
{
    if (!view)
        return;
    connect(this, &Download::downloadStart, view, &CefViewWidget::downloadStart);
    connect(this, &Download::downloadUpdate, view, &CefViewWidget::downloadUpdate);
    connect(this, &Download::downloadStop, view, &CefViewWidget::downloadStop);
    connect(this, &Download::downloadError, view, &CefViewWidget::downloadError);
}

Download::~Download()
{
    ++m_transfer;
    if (m_client)
        m_client->abort();
}

void Download::setFileLocation(QString path, const QString &suffix)
{
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;
    qDebug() << "setFileLocation:" << path;
    m_filePath = path;
}

void Download::startDownload(const QString &url)
{
    emit downloadStart(m_filePath, m_fileSize);
    m_url = url;
    if (url.isEmpty() || m_busy)
        return;
    if (!NewWindowRules::isWebAddress(url)) {
        QLOG_WARN() << "Download refused for an address that is not http or https:"
                    << HttpRedaction::url(url);
        emit downloadError(tr("Unsupported address"));
        return;
    }
    m_busy = true;
    m_fileSize = 0;
    m_writtenSize = 0;
    const quint64 transfer = ++m_transfer;
    qDebug() << "fileName =" << m_filePath;

    QPointer<Download> self(this);
    auto current = [self, transfer] { return self && self->m_transfer == transfer; };
    m_client = std::make_unique<HttpClient>(url);
    auto *interceptor = new HttpRequest::RawHttpInterceptor(m_client.get(), nullptr);
    interceptor->success([self, current](const QString &) {
        if (current())
            self->onFinishedRequest();
    });
    interceptor->fail([self, current](const QString &text, int) {
        if (current())
            self->onError(text);
    });
    m_client->interceptor(interceptor).followSafeRedirects(true);
    m_client->download(m_filePath, [self, current](qint64 total, qint64 chunk) {
        if (current())
            self->onReadyRead(total, chunk);
    });
}

void Download::stopDownload()
{
    if (!m_busy)
        return;
    ++m_transfer;
    if (m_client)
        m_client->abort();
    release();
}

void Download::release()
{
    m_busy = false;
    // The client may be inside its own call-back: released through the event loop.
    if (m_client) {
        HttpClient *client = m_client.release();
        QTimer::singleShot(0, [client] { delete client; });
    }
}

void Download::onFinishedRequest()
{
    qDebug() << "download finished!";
    ++m_transfer;
    release();
    emit downloadStop();
}

void Download::onReadyRead(qint64 total, qint64 chunk)
{
    m_fileSize = total;
    m_writtenSize += chunk;
    QLOG_DEBUG() << "downloaded:" << m_writtenSize << ", total:" << m_fileSize;
    emit downloadUpdate(m_filePath, m_fileSize, m_writtenSize);
}

void Download::onError(const QString &error)
{
    qDebug() << "error:" << error;
    ++m_transfer;
    release();
    emit downloadError(error);
}
