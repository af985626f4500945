#pragma once

#include <QByteArray>
#include <QString>

// The frame protocol of both telecom recognisers: compact JSON text frames (start, Base64 audio,
// end) to the service and JSON messages with "code", "data" and "res_status" from it.
namespace TelecomFrames {

// {"option":{"enable_inverse_text_normalization":…,"enable_punctuation":true,"sample_rate":16000},
//  "rec_status":0,"req_id":…}
QByteArray startFrame(bool inverseTextNormalization, const QString &reqId);
// {"audio_stream":<Base64 of the chunk>,"rec_status":1}, whatever the chunk holds.
QByteArray audioFrame(const QByteArray &pcm);
// {"rec_status":2}
QByteArray endFrame();

struct Message
{
    int code = 0; // an integer, or a decimal text; anything else is 0
    bool hasData = false;
    int resStatus = 0; // top level only: 3 final, 4 no result (first engine), else intermediate
    QString text;      // every "text" of data.results, in order
};
// False when the message is not a JSON object.
bool parseMessage(const QByteArray &message, Message *out);

} // namespace TelecomFrames
