#include "orm/http/HttpRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace HttpRedaction {

namespace {

// Where the authority of an address ends: at its path, query, fragment, or anything that cannot
// be part of it in running text.
bool endsAuthority(QChar c)
{
    switch (c.unicode()) {
    case '/':
    case '?':
    case '#':
    case '"':
    case '\'':
    case '\\':
    case '<':
    case '>':
    case ',':
    case ';':
        return true;
    default:
        return c.isSpace();
    }
}

QJsonValue maskJson(const QJsonValue &value)
{
    if (value.isString()) {
        // A member holding JSON text (a reply's "data", say) is masked inside as well.
        // Any other string is masked as a free text: a signed address or a redirect carrying a
        // token keeps its secrets out.
        const QString inner = value.toString().trimmed();
        if (!inner.startsWith(QLatin1Char('{')) && !inner.startsWith(QLatin1Char('[')))
            return message(value.toString());
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(inner.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            return message(value.toString());
        const QJsonValue masked =
            maskJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
        const QJsonDocument out =
            masked.isObject() ? QJsonDocument(masked.toObject()) : QJsonDocument(masked.toArray());
        return masked == (doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()))
                   ? value
                   : QJsonValue(QString::fromUtf8(out.toJson(QJsonDocument::Compact)));
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // In an object that carries a token (an OAuth token record: "value", "tokenType",
        // "refreshToken", ...) the plain "value" member is the token itself.
        bool tokenRecord = false;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            tokenRecord = tokenRecord || isSecretName(it.key());
        for (auto it = object.begin(); it != object.end(); ++it) {
            const bool secret = isSecretName(it.key()) || (tokenRecord && it.key() == QLatin1String("value"));
            it.value() = secret ? QJsonValue(mask()) : maskJson(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            array[i] = maskJson(array.at(i));
        return array;
    }
    return value;
}

// One pass over text that does not parse as JSON, such as a cut-off reply: the values of secret
// members are masked, everything else is copied. False when the text is not the beginning of a
// JSON document, so that nothing of it can be trusted to be masked.
class JsonPrefixMasker
{
public:
    explicit JsonPrefixMasker(const QString &text) : m_text(text), m_size(text.size()) {}

    bool run(QString &out)
    {
        out.reserve(m_size);
        Expect expect = Expect::Value;
        bool secret = false;
        while (m_at < m_size) {
            const QChar c = m_text.at(m_at);
            if (c.isSpace()) {
                out += c;
                ++m_at;
                continue;
            }
            switch (expect) {
            case Expect::FirstValueOrEnd:
                if (c == QLatin1Char(']')) {
                    close(out);
                    expect = Expect::AfterValue;
                    break;
                }
                Q_FALLTHROUGH();
            case Expect::Value:
                if (secret) {
                    if (!startsValue(c) || !skipValue())
                        return false;
                    out += QLatin1Char('"') + mask() + QLatin1Char('"');
                    secret = false;
                    expect = Expect::AfterValue;
                } else if (c == QLatin1Char('"')) {
                    out += message(rawString().toString());
                    expect = Expect::AfterValue;
                } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
                    m_stack.push_back(c);
                    out += c;
                    ++m_at;
                    expect = c == QLatin1Char('{') ? Expect::FirstKeyOrEnd : Expect::FirstValueOrEnd;
                } else if (isScalar(c)) {
                    while (m_at < m_size && isScalar(m_text.at(m_at)))
                        out += m_text.at(m_at++);
                    expect = Expect::AfterValue;
                } else {
                    return false;
                }
                break;
            case Expect::FirstKeyOrEnd:
                if (c == QLatin1Char('}')) {
                    close(out);
                    expect = Expect::AfterValue;
                    break;
                }
                Q_FALLTHROUGH();
            case Expect::Key: {
                if (c != QLatin1Char('"'))
                    return false;
                const QStringRef key = rawString();
                out += key;
                secret = isSecretKey(key);
                expect = Expect::Colon;
                break;
            }
            case Expect::Colon:
                if (c != QLatin1Char(':'))
                    return false;
                out += c;
                ++m_at;
                expect = Expect::Value;
                break;
            case Expect::AfterValue:
                if (m_stack.empty())
                    return false; // something after the complete document
                if (c == QLatin1Char(',')) {
                    out += c;
                    ++m_at;
                    expect = m_stack.back() == QLatin1Char('{') ? Expect::Key : Expect::Value;
                } else if (matches(m_stack.back(), c)) {
                    close(out);
                } else {
                    return false;
                }
                break;
            }
        }
        return true;
    }

private:
    enum class Expect
    {
        Value,
        FirstValueOrEnd,
        Key,
        FirstKeyOrEnd,
        Colon,
        AfterValue,
    };

    void close(QString &out)
    {
        out += m_text.at(m_at++);
        m_stack.pop_back();
    }

    // The raw text of the string starting at m_at, closing quote included when present.
    QStringRef rawString()
    {
        const int start = m_at++;
        while (m_at < m_size) {
            const QChar c = m_text.at(m_at++);
            if (c == QLatin1Char('\\'))
                ++m_at;
            else if (c == QLatin1Char('"'))
                break;
        }
        m_at = qMin(m_at, m_size);
        return m_text.midRef(start, m_at - start);
    }

    // Skips the value at m_at (brackets balanced, strings whole); false on a bracket mismatch.
    bool skipValue()
    {
        std::vector<QChar> open;
        do {
            const QChar c = m_text.at(m_at);
            if (c == QLatin1Char('"')) {
                rawString();
            } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
                open.push_back(c);
                ++m_at;
            } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
                if (open.empty() || !matches(open.back(), c))
                    return false;
                open.pop_back();
                ++m_at;
            } else if (open.empty()) {
                while (m_at < m_size && isScalar(m_text.at(m_at)))
                    ++m_at;
            } else {
                ++m_at;
            }
        } while (!open.empty() && m_at < m_size);
        return true;
    }

    static bool matches(QChar open, QChar close)
    {
        return (open == QLatin1Char('{') && close == QLatin1Char('}')) ||
               (open == QLatin1Char('[') && close == QLatin1Char(']'));
    }

    static bool isScalar(QChar c)
    {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('-') ||
               c == QLatin1Char('+') || c == QLatin1Char('.') || c == QLatin1Char('E');
    }

    static bool startsValue(QChar c)
    {
        return c == QLatin1Char('"') || c == QLatin1Char('{') || c == QLatin1Char('[') || isScalar(c);
    }

    static bool isSecretKey(const QStringRef &raw)
    {
        QStringRef name = raw.mid(1);
        if (name.endsWith(QLatin1Char('"')))
            name.chop(1);
        if (!name.contains(QLatin1Char('\\')))
            return isSecretName(name.toString());
        // Escapes decoded; a name that cannot be decoded is taken for a secret.
        const QJsonDocument decoded = QJsonDocument::fromJson('[' + raw.toUtf8() + ']');
        return !decoded.isArray() || isSecretName(decoded.array().at(0).toString());
    }

    const QString &m_text;
    const int m_size;
    int m_at = 0;
    std::vector<QChar> m_stack;
};

bool looksLikeForm(const QString &text)
{
    if (!text.contains(QLatin1Char('=')))
        return false;
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('{') || c == QLatin1Char('<'))
            return false;
    }
    return true;
}

// A multipart form: the content of a part with a secret name is masked whole, every other line as
// message() masks it.
QString multipart(const QString &text, const QString &boundary)
{
    // The name quoted, in single quotes or bare; or extended ("name*=charset'language'name",
    // percent-encoded).
    static const QRegularExpression partName(
        QStringLiteral("\\bname[ \\t]*=[ \\t]*(?:\"([^\"]*)\"|'([^']*)'|([^\\s;\"']+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression extendedName(
        QStringLiteral("\\bname\\*[ \\t]*=[ \\t]*[^'\\s;]*'[^'\\s;]*'([^\\s;]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList lines = text.split(QLatin1Char('\n'));
    bool inContent = false;
    bool secret = false;
    for (QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(boundary)) {
            inContent = false;
            secret = false;
        } else if (inContent) {
            if (secret)
                line = line.endsWith(QLatin1Char('\r')) ? mask() + QLatin1Char('\r') : mask();
            else
                line = message(line);
        } else if (trimmed.isEmpty()) {
            inContent = true;
        } else {
            const QRegularExpressionMatch name = partName.match(line);
            const QRegularExpressionMatch extended = extendedName.match(line);
            secret = secret || isSecretName(name.captured(1) + name.captured(2) + name.captured(3)) ||
                     (extended.hasMatch() &&
                      isSecretName(QUrl::fromPercentEncoding(extended.captured(1).toUtf8())));
            line = message(line);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString mask()
{
    return QStringLiteral("***");
}

bool isSecretName(const QString &name)
{
    QString n = name.toLower();
    n.remove(QLatin1Char('_'));
    n.remove(QLatin1Char('-'));
    static const char *const parts[] = {"password",   "passwd",          "pwd",           "token",
                                        "secret",     "apikey",          "appkey",        "accesskey",
                                        "privatekey", "subscriptionkey", "authorization", "credential",
                                        "cookie",     "mobile",          "phone",         "signature"};
    for (const char *part : parts) {
        if (n.contains(QLatin1String(part)))
            return true;
    }
    return n == QLatin1String("code") || n == QLatin1String("key") || n == QLatin1String("sig") ||
           n.endsWith(QLatin1String("verifycode")) || n.endsWith(QLatin1String("authcode")) ||
           n.endsWith(QLatin1String("smscode"));
}

QString userInfo(const QString &text)
{
    static const QString separator = QStringLiteral("://");
    QString out;
    int copied = 0;
    int from = 0;
    while (true) {
        const int scheme = text.indexOf(separator, from);
        if (scheme < 0)
            break;
        const int start = scheme + separator.size();
        int end = start;
        int at = -1;
        while (end < text.size() && !endsAuthority(text.at(end))) {
            if (text.at(end) == QLatin1Char('@'))
                at = end;
            ++end;
        }
        if (at >= 0) {
            out += text.midRef(copied, start - copied) + mask();
            copied = at;
        }
        from = end;
    }
    return copied == 0 ? text : out + text.midRef(copied);
}

QString query(const QString &text)
{
    QStringList pairs = text.split(QLatin1Char('&'));
    bool changed = false;
    for (QString &pair : pairs) {
        const int eq = pair.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(pair.left(eq < 0 ? pair.size() : eq).toUtf8());
        if (eq < 0)
            continue;
        if (isSecretName(name)) {
            pair = pair.left(eq + 1) + mask();
            changed = true;
            continue;
        }
        // Any other value may carry secrets of its own, encoded (a redirect address, say): it is
        // shown decoded and masked then. The value is shorter than the text, so nesting ends.
        const QString value = QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
        const QString masked = message(value);
        if (masked != value) {
            pair = pair.left(eq + 1) + masked;
            changed = true;
        }
    }
    return changed ? pairs.join(QLatin1Char('&')) : text;
}

QString url(const QString &url)
{
    // A fragment may carry name=value pairs as well ("#access_token=..."): masked like the query.
    const int hash = url.indexOf(QLatin1Char('#'));
    const QString fragment = hash < 0 ? QString() : QLatin1Char('#') + query(url.mid(hash + 1));
    const QString head = hash < 0 ? url : url.left(hash);
    const int q = head.indexOf(QLatin1Char('?'));
    if (q < 0)
        return userInfo(head) + fragment;
    return userInfo(head.left(q + 1) + query(head.mid(q + 1))) + fragment;
}

QString text(const QString &text)
{
    static const QRegularExpression link(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"'<>]+"));
    QString out;
    int last = 0;
    QRegularExpressionMatchIterator it = link.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.midRef(last, m.capturedStart() - last) + url(m.captured());
        last = m.capturedEnd();
    }
    return last == 0 ? text : out + text.midRef(last);
}

namespace {

// Each match whose name group is a secret name gets its value group replaced by the masked form.
// With alsoValue, a name "value" counts as a secret too (the token of a token record).
QString maskMatches(const QString &text, const QRegularExpression &pattern, int nameGroup, int valueGroup,
                    const QString &masked, bool alsoValue = false)
{
    QString out;
    int last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (nameGroup > 0 && !isSecretName(m.captured(nameGroup)) &&
            !(alsoValue && m.captured(nameGroup) == QLatin1String("value")))
            continue;
        out += text.midRef(last, m.capturedStart(valueGroup) - last) + masked;
        last = m.capturedEnd(valueGroup);
    }
    return last == 0 ? text : out + text.midRef(last);
}

// Whether a name is that of an Authorization header, whose value is a scheme word and a credential.
bool isAuthorizationName(const QString &name)
{
    QString n = name.toLower();
    n.remove(QLatin1Char('-'));
    n.remove(QLatin1Char('_'));
    return n.endsWith(QLatin1String("authorization"));
}

// The values of secret "name=value" and "name: value" pairs. After an Authorization name a scheme
// word of letters stays, and the credential after it is masked.
QString maskPairs(const QString &text)
{
    // The name may close a quote of its own ('name': value, \"name\":\"value\" in JSON text held
    // in a string); "=" may be written as an HTML entity.
    static const QRegularExpression pair(
        QStringLiteral("(?<![A-Za-z0-9_.-])([A-Za-z0-9_.-]{1,128})(?:\\\\?[\"'])?[ \\t]*"
                       "(=|%3[Dd]|&#61;|&#[xX]3[Dd];|:)[ \\t]*"
                       "(\"[^\"]*\"|'[^']*'|\\\\\"[^\"\\\\]*+\\\\\"|[^\\s&,;'\"<]+)"));
    static const QRegularExpression credential(QStringLiteral("\\G[ \\t]+([^\\s&,;'\"<]+)"));
    // Credentials as parameters (Digest: username="u", response="r", ...): the whole list.
    static const QRegularExpression parameters(QStringLiteral(
        "\\G[ \\t]+[A-Za-z0-9_.-]+[ \\t]*=[ \\t]*(?:\"(?:[^\"\\\\]|\\\\.)*+\"|[^\\s,;\"]*)"
        "(?:[ \\t]*,[ \\t]*[A-Za-z0-9_.-]+[ \\t]*=[ \\t]*(?:\"(?:[^\"\\\\]|\\\\.)*+\"|[^\\s,;\"]*))*"));
    static const QRegularExpression schemeWord(QStringLiteral("^[A-Za-z][A-Za-z-]{0,31}$"));
    QString out;
    int last = 0;
    // Past a pair that is not masked the scan goes on after its name, not its value: the value
    // may be the next name ("failed: token: t").
    for (int from = 0;;) {
        const QRegularExpressionMatch m = pair.match(text, from);
        if (!m.hasMatch())
            break;
        QString value = m.captured(3);
        value.remove(QLatin1Char('"')).remove(QLatin1Char('\'')).remove(QLatin1Char('\\'));
        // A member masked before stays as it is; so does "code: <value>" in running text, an
        // error code ("code: SignatureDoesNotMatch"), where a sign-in code comes as "code=".
        const bool errorCode = m.captured(2) == QLatin1String(":") &&
                               m.captured(1).compare(QLatin1String("code"), Qt::CaseInsensitive) == 0;
        if (!isSecretName(m.captured(1)) || value == mask() || errorCode) {
            from = m.capturedEnd(1);
            continue;
        }
        int start = m.capturedStart(3);
        int end = m.capturedEnd(3);
        if (isAuthorizationName(m.captured(1)) && m.captured(3).at(0).isLetter()) {
            const QRegularExpressionMatch p = parameters.match(text, end);
            const QRegularExpressionMatch c = credential.match(text, end);
            if (p.hasMatch() && schemeWord.match(m.captured(3)).hasMatch()) {
                start = p.capturedStart() + (p.captured().size() - p.captured().trimmed().size());
                end = p.capturedEnd();
            } else if (c.hasMatch()) {
                // A word of letters is taken for the scheme; any other may be the credential itself.
                if (schemeWord.match(m.captured(3)).hasMatch())
                    start = c.capturedStart(1);
                end = c.capturedEnd(1);
            }
        }
        out += text.midRef(last, start - last) + mask();
        last = end;
        from = end;
    }
    return last == 0 ? text : out + text.midRef(last);
}

// The content of XML elements with a secret name ("<password>...</password>", a namespace prefix
// allowed, CDATA included); their attributes are name="value" pairs.
QString maskElements(const QString &text)
{
    static const QRegularExpression element(
        QStringLiteral("<(?:[A-Za-z_][A-Za-z0-9_.-]{0,63}:)?([A-Za-z_][A-Za-z0-9_.-]{0,127})(?:\\s[^<>]*+)?>"
                       "(<!\\[CDATA\\[[^\\]]*+|[^<]++)"));
    QString out;
    int last = 0;
    QRegularExpressionMatchIterator it = element.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!isSecretName(m.captured(1)) || m.captured(2).trimmed().isEmpty())
            continue;
        out += text.midRef(last, m.capturedStart(2) - last) + mask();
        last = m.capturedEnd(2);
    }
    return last == 0 ? text : out + text.midRef(last);
}

} // namespace

QString message(const QString &text)
{
    // Each pattern begins only where a name can begin, so a scan never restarts inside a word.
    static const QRegularExpression scheme(QStringLiteral("(?<![A-Za-z0-9_.~+/-])(?:Bearer|Basic)[ \\t]+"
                                                          "([A-Za-z0-9._~+/-]+=*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression member(
        QStringLiteral("\"([^\"\\\\]{1,128})\"\\s*:\\s*(\"(?:[^\"\\\\]++|\\\\.)*+\"|[^\\s,}\\]]+)"));
    QString out = HttpRedaction::text(text);
    out = maskMatches(out, scheme, 0, 1, mask());
    // As in a parsed body, a text with a secret member (a token record, say) has its plain
    // "value" member masked as well.
    bool tokenRecord = false;
    for (QRegularExpressionMatchIterator it = member.globalMatch(out); it.hasNext() && !tokenRecord;)
        tokenRecord = isSecretName(it.next().captured(1));
    out = maskMatches(out, member, 1, 2, QLatin1Char('"') + mask() + QLatin1Char('"'), tokenRecord);
    out = maskPairs(out);
    // A quoted value after a secret word ("token \"t\" invalid").
    static const QRegularExpression quoted(
        QStringLiteral("(?<![A-Za-z0-9_.-])([A-Za-z0-9_.-]{1,128})[ \\t]+(\"[^\"\\n]*\"|'[^'\\n]*')"));
    out = maskMatches(out, quoted, 1, 2, mask());
    // User-info without a scheme ("user:password@host:3128").
    static const QRegularExpression bareUserInfo(
        QStringLiteral("(?<![A-Za-z0-9_.~%+/:@-])[A-Za-z0-9_.~%+-]+:[^\\s@/"
                       ":\"'<>]+(?=@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\b)"));
    out = maskMatches(out, bareUserInfo, 0, 0, mask());
    return maskElements(out);
}

QString body(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['))) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError) {
            const QJsonValue masked =
                maskJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
            const QJsonDocument out =
                masked.isObject() ? QJsonDocument(masked.toObject()) : QJsonDocument(masked.toArray());
            return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
        }
        // Cut off or otherwise broken: masked in one pass, or withheld whole.
        const int lead = text.indexOf(trimmed.at(0));
        const QString rest = text.mid(lead);
        QString masked;
        if (!JsonPrefixMasker(rest).run(masked))
            return mask();
        return text.left(lead) + masked;
    }
    if (looksLikeForm(trimmed))
        return userInfo(query(trimmed));
    if (trimmed.startsWith(QLatin1String("--"))) {
        const QString boundary = trimmed.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (boundary.size() > 2 &&
            trimmed.contains(QLatin1String("Content-Disposition"), Qt::CaseInsensitive))
            return multipart(text, boundary);
    }
    return message(text);
}

QString error(const QNetworkReply *reply)
{
    if (!reply)
        return QString();
    return QStringLiteral("error %1: %2").arg(int(reply->error())).arg(message(reply->errorString()));
}

QHash<QString, QString> headers(const QHash<QString, QString> &headers)
{
    QHash<QString, QString> out = headers;
    for (auto it = out.begin(); it != out.end(); ++it)
        it.value() = isSecretName(it.key()) ? mask() : userInfo(it.value());
    return out;
}

} // namespace HttpRedaction
