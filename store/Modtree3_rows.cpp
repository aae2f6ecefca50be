#include "store/Modtree3.h"

#include "common/cTextReplace.h"
#include "common/clsFilePath.h"
#include "platform/codepage.h"
#include "store/ctreebook.h"

namespace Modtree3 {
QString joinRows(const QString &text)
{
    cTextReplace rows;
    rows.setBuff(text);
    return rows.justRows();
}

bool joinRowsNR(ctreebook &book, int32_t id)
{
    clsFilePath fp;
    // Binary items would come back from a round trip through text damaged.
    if (!book.openOK() || !fp.isTxtLiked(book.gsByid(id)))
        return false;
    QByteArray bytes;
    if (book.getNR(id, bytes) <= 0)
        return false;
    const QString text = platform::fromAnsi(bytes);
    const QString joined = joinRows(text);
    if (joined == text)
        return true;
    QByteArray out = platform::toAnsi(joined);
    return book.putNR(id, out);
}
} // namespace Modtree3
