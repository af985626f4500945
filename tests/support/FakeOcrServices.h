#pragma once

#include "FakeHttpServer.h"

#include <QImage>
#include <QList>
#include <QStringList>

// The replies of the Baidu, Azure and iFlytek OCR services in their own forms, and the
// decoding of what the clients send them.
namespace KelvarinTest {
namespace FakeOcr {

// Baidu: the token endpoint's reply and the recognition's.
FakeHttpReply baiduToken(const QByteArray &token);
FakeHttpReply baiduTokenError(const QByteArray &error, const QByteArray &description);
FakeHttpReply baiduWords(const QStringList &lines);
FakeHttpReply baiduError(int code, const QByteArray &message);
// The JPEG bytes of the "image" form item of a recognition request.
QByteArray baiduImageBytes(const FakeHttpRequest &request);

// Azure v3.2 OCR: regions, each a list of lines, each a list of words (a null word has no
// "text" member).
using AzureRegion = QList<QStringList>;
FakeHttpReply azureRegions(const QList<AzureRegion> &regions);
// The Read API: the submit's 202 with "Operation-Location", and the operation's result.
FakeHttpReply azureReadAccepted(const QByteArray &operationLocation);
FakeHttpReply azureReadResult(const QByteArray &status, const QStringList &lines);

// iFlytek: a reply with that header code whose result document holds the words of one line.
FakeHttpReply xfWords(const QStringList &words, int code = 0);
// A reply whose result text is that raw text (Base64-encoded by the fake).
FakeHttpReply xfResultText(const QByteArray &text);
// The fault of a signed iFlytek request, checked with the openssl command line; empty when
// the signature is sound. Also gives the signature origin.
QString xfSignatureFault(const FakeHttpRequest &request, const QString &apiKey, const QString &apiSecret,
                         QString *origin = nullptr);

// Where a request of the OCR clients went.
enum class Service
{
    BaiduToken,
    Baidu,
    Xf,
    Azure,
    Other
};
Service serviceOf(const FakeHttpRequest &request);

// The OCR language choices (snapshot_ocrLanguage) served by each engine.
struct Catalogue
{
    QString baidu; // BAIDU_OCR
    QString xf;    // XF_OCR
    QString azure; // AZURE_OCR
};

// Points the three OCR clients at the server (config/engine_defaults.ini of the data folder;
// call before the clients' first use) and enters OCR engines with test credentials, with one
// language entry each, into the program's catalogues.
Catalogue installServices(const FakeHttpServer &server);

} // namespace FakeOcr
} // namespace KelvarinTest
