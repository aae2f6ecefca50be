/*
 * Both functions pass their work on: cTextReplace::justRows cleans a text, and libraryTextBatch
 * does the same for a stored item.
 */
#include "store/Modtree3.h"

#include "common/cTextReplace.h"
#include "store/libraryTextBatch.h"

namespace Modtree3 {
QString joinRows(const QString &text)
{
    cTextReplace rows;
    rows.setBuff(text);
    return rows.justRows();
}

bool joinRowsNR(ctreebook &book, int32_t id)
{
    return libraryTextBatch(book).joinRowsNR(id).complete();
}
} // namespace Modtree3
