#pragma once

#include <QByteArray>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

struct TesterEncryptDialogUi
{
    QGridLayout *gridLayout = nullptr;
    QLabel *labelFile = nullptr;
    QPushButton *pbSelectFile = nullptr;
    QLineEdit *leFilePath = nullptr;
    QLabel *label = nullptr;
    QLineEdit *leKey = nullptr;
    QLabel *label_3 = nullptr;
    QTextEdit *lePlainText = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *pbDecrypt = nullptr;
    QPushButton *pbEncrypt = nullptr;
    QPushButton *pbDecryptKeySecret = nullptr;
    QPushButton *pbEncryptKeySecret = nullptr;
    QPushButton *pbCopyPlainText = nullptr;
    QPushButton *pbClear = nullptr;

    void setupUi(QDialog *dialog);
};

// The developer's cipher window: encrypts and decrypts a text, or the "appKey" and "appSecret"
// values of every object of a JSON document, with the stored credentials' cipher (AES-192, ECB,
// PKCS #7, Base64 text) and a key typed for each use. A cipher failure changes nothing and says why.
class TesterEncryptDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TesterEncryptDialog(QWidget *parent = nullptr);
    ~TesterEncryptDialog() override;

    // The cipher with its failure named: on failure bytes is empty and error says why.
    struct CipherResult
    {
        QByteArray bytes;
        QString error;
        bool ok() const { return error.isEmpty(); }
    };
    static CipherResult encrypt(const QByteArray &plain, const QByteArray &key);
    static CipherResult decrypt(const QByteArray &cipher, const QByteArray &key);

    // The walks change the objects in place and count up objects (every object met) and changed
    // (objects whose own "appKey" or "appSecret" was rewritten). A field the cipher fails on keeps
    // its value; the first failure is kept in *error when given.
    static bool encryptKeySecretFields(QJsonObject &object, const QByteArray &key, QString *error = nullptr);
    static bool decryptKeySecretFields(QJsonObject &object, const QByteArray &key, QString *error = nullptr);
    static bool encryptObjectTree(QJsonObject &object, const QByteArray &key, int &objects, int &changed,
                                  QString *error = nullptr);
    static bool decryptObjectTree(QJsonObject &object, const QByteArray &key, int &objects, int &changed,
                                  QString *error = nullptr);
    static bool encryptArrayTree(QJsonArray &array, const QByteArray &key, int &objects, int &changed,
                                 QString *error = nullptr);
    static bool decryptArrayTree(QJsonArray &array, const QByteArray &key, int &objects, int &changed,
                                 QString *error = nullptr);

    static QByteArray readFileContent(const QString &path);

    static constexpr int tipMs = 2000;
    static constexpr qint64 largeFileBytes = 1048576;

protected:
    // The file to load; empty when the user cancels.
    virtual QString askFilePath();

private slots:
    void on_pbEncrypt_clicked();
    void on_pbDecrypt_clicked();
    void on_pbEncryptKeySecret_clicked();
    void on_pbDecryptKeySecret_clicked();
    void on_pbSelectFile_clicked();
    void on_pbCopyPlainText_clicked();
    void on_pbClear_clicked();

private:
    void transformKeySecret(bool encrypting);

    TesterEncryptDialogUi *ui;
};
