#include "orm/data/Response.h"

namespace HttpRequest {

QString Response::toString() const
{
    return QStringLiteral(" status : %1; msg : %2; rc : %3; data: %4 ").arg(status).arg(msg, rc, data);
}

} // namespace HttpRequest
