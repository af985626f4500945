#pragma once

#include <QString>

namespace HttpRequest {

// A reply of the maker's server, read from either of its two JSON shapes.
struct Response
{
    int status = 0;
    QString msg;
    QString rc; // the reply code as text; "0" is success
    QString data;

    QString toString() const;
};

} // namespace HttpRequest
