#pragma once
// The plain bytes of one stored content row, read piece by piece on a read-only connection of their own (from
// any thread), inflated and checked on the way: a content of any size goes through without being held whole,
// stored or plain. The pieces handed on are the whole content only when the answer is ok.
#include "store/contentCodec.h"
#include "store/libraryRecords.h"
#include "store/streamDecoder.h"

#include <QString>

class storedRowStream
{
public:
    enum class Result {
        ok,      // every byte came out, of the row's size and CRC
        damaged, // the stream breaks, gives another size or fails its CRC
        failed,  // the row could not be read, or was rewritten since `start` was read: `why` says which
        stopped  // the sink answered false
    };
    // Streams the row at `place` into `sink`. `start` is the row as it was read when its start was shown
    // (libraryRecords::getNRStart): a row whose size, CRC, form or first stored bytes differ from it now is another
    // content, and nothing of it is handed on.
    static Result run(const libraryRecords::StoredRowPlace &place, const contentCodec::StoredContent &start,
                      const streamDecoder::Sink &sink, QString &why);
};
