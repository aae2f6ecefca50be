#include "ui/DropJob.h"

#include "ui/LibraryNodeMime.h"
#include "ui/LongCommand.h"

#include <QImage>
#include <QMimeData>

#include <utility>

namespace DropJob {
std::shared_ptr<const QMimeData> copyOf(const QMimeData *data)
{
    auto copy = std::make_shared<QMimeData>();
    if (!data)
        return copy;
    // Only the kinds the windows take are read: each is one request to the source of a drop from outside.
    const QString node = QString::fromLatin1(LibraryNodeMime::mimeType);
    if (data->hasFormat(node))
        copy->setData(node, data->data(node));
    if (data->hasUrls())
        copy->setUrls(data->urls());
    if (data->hasText())
        copy->setText(data->text());
    if (data->hasImage())
        copy->setImageData(data->imageData());
    return copy;
}

void post(QObject *context, const QMimeData *data, std::function<void(const QMimeData &)> job)
{
    if (!context || !job)
        return;
    std::shared_ptr<const QMimeData> copy = copyOf(data);
    LongCommand::atNextMessage(context, [copy, job = std::move(job)] { job(*copy); });
}
} // namespace DropJob
