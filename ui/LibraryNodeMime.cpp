/*
 * Writes a record id and its library file's path into a drag payload of the private type, and
 * reads them back; both ends fix the stream version, so what make writes, read parses alike.
 */
#include "ui/LibraryNodeMime.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace LibraryNodeMime {

QMimeData *make(const QString &libraryFile, int32_t id)
{
    auto *data = new QMimeData;
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << qint32(id) << libraryFile;
    data->setData(QString::fromLatin1(mimeType), payload);
    data->setText(QString::number(id) + QStringLiteral("id"));
    return data;
}

bool read(const QMimeData *data, QString &libraryFile, int32_t &id)
{
    if (!data || !data->hasFormat(QString::fromLatin1(mimeType)))
        return false;
    QDataStream in(data->data(QString::fromLatin1(mimeType)));
    in.setVersion(QDataStream::Qt_6_0);
    qint32 value = 0;
    QString file;
    in >> value >> file;
    // On a short payload or an id below 1, false is answered and neither out-parameter is touched.
    if (in.status() != QDataStream::Ok || value < 1)
        return false;
    id = value;
    libraryFile = file;
    return true;
}

} // namespace LibraryNodeMime
