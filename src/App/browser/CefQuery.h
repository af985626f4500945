#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

// One query of a page to native code: a request text that is answered exactly once. The bridge
// records the answer with setResponseResult and hands the query back to the view that sent it
// (CefViewWidget::responseQCefQuery), which delivers it to the page.
class CefQuery
{
public:
    CefQuery() = default;
    CefQuery(const QString &request, qint64 id) : m_request(request), m_id(id) {}

    const QString &request() const { return m_request; }
    qint64 id() const { return m_id; }
    // The address of the page that asked; the bridge answers only pages its origin policy
    // allows.
    const QUrl &origin() const { return m_origin; }
    void setOrigin(const QUrl &origin) { m_origin = origin; }
    // The identity of the document that asked; its answer goes to that document only.
    const QString &document() const { return m_document; }
    void setDocument(const QString &document) { m_document = document; }

    void setResponseResult(bool success, const QString &response, int error = 0)
    {
        m_success = success;
        m_response = response;
        m_error = error;
    }
    bool isSuccess() const { return m_success; }
    const QString &response() const { return m_response; }
    int error() const { return m_error; }

private:
    QString m_request;
    qint64 m_id = -1;
    QUrl m_origin;
    QString m_document;
    bool m_success = false;
    QString m_response;
    int m_error = 0;
};

Q_DECLARE_METATYPE(CefQuery)
