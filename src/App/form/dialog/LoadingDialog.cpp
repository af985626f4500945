#include "form/dialog/LoadingDialog.h"

#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

LoadingDialog::LoadingDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoadingDialog"));
    resize(200, 200);
    setWindowTitle(QStringLiteral("Dialog"));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    verticalLayout->addWidget(m_label);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);

    movie = new QMovie(QStringLiteral(":/resource/image/gif/loading.gif"));
    movie->setScaledSize(size());
    m_label->setMovie(movie);
    movie->start();
}

LoadingDialog::~LoadingDialog()
{
    movie->stop();
    delete movie;
}
