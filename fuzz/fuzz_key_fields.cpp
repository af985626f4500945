// The cipher window's walk over the "appKey" / "appSecret" fields of any JSON document.
#include "FuzzSupport.h"
#include "form/dialog/TesterEncryptDialog.h"

#include <QJsonDocument>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Walks the root both ways; result: the objects met and the objects changed.
QPair<int, int> walk(QJsonDocument &document, bool encrypting, const QByteArray &key)
{
    int objects = 0;
    int changed = 0;
    if (document.isObject()) {
        QJsonObject root = document.object();
        encrypting ? TesterEncryptDialog::encryptObjectTree(root, key, objects, changed)
                   : TesterEncryptDialog::decryptObjectTree(root, key, objects, changed);
        document = QJsonDocument(root);
    } else if (document.isArray()) {
        QJsonArray root = document.array();
        encrypting ? TesterEncryptDialog::encryptArrayTree(root, key, objects, changed)
                   : TesterEncryptDialog::decryptArrayTree(root, key, objects, changed);
        document = QJsonDocument(root);
    }
    return {objects, changed};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray key = "0123456789abcdefghijklmn";
    QJsonDocument document = QJsonDocument::fromJson(KelvarinFuzz::bytes(data, size));
    QJsonDocument stored = document;
    walk(stored, false, key);
    // Every field encrypted decrypts again: the same objects, the same count changed.
    const auto encrypted = walk(document, true, key);
    const auto decrypted = walk(document, false, key);
    if (encrypted != decrypted)
        __builtin_trap();
    return 0;
}
