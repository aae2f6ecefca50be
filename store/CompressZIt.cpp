#include "store/CompressZIt.h"

#include "platform/codepage.h"
#include "platform/largebuffers.h"
#include "store/storedform.h"
#include "store/storehooks.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
// libdeflate's level 6 stores within 2% of zlib's default level (level 5 stores 3.5% more) at
// more than twice zlib's speed.
constexpr int deflateLevel = 6;

// One compressor and one decompressor per thread, made on first use: they hold large tables that are
// costly to build, and neither may be shared between threads.
struct DeflateTools
{
    libdeflate_compressor *compressor = nullptr;
    libdeflate_decompressor *decompressor = nullptr;
    DeflateTools() = default;
    DeflateTools(const DeflateTools &) = delete;
    DeflateTools &operator=(const DeflateTools &) = delete;
    ~DeflateTools()
    {
        libdeflate_free_compressor(compressor);
        libdeflate_free_decompressor(decompressor);
    }
};

DeflateTools &tools()
{
    thread_local DeflateTools t;
    return t;
}

libdeflate_compressor *compressor()
{
    DeflateTools &t = tools();
    if (!t.compressor)
        t.compressor = libdeflate_alloc_compressor(deflateLevel);
    return t.compressor;
}

libdeflate_decompressor *decompressor()
{
    DeflateTools &t = tools();
    if (!t.decompressor)
        t.decompressor = libdeflate_alloc_decompressor();
    return t.decompressor;
}

// libdeflate's zlib stream of `in`, or an empty array when it could not make one (then zlib is used).
QByteArray deflateFast(const QByteArray &in)
{
    libdeflate_compressor *c = compressor();
    if (!c)
        return {};
    const size_t bound = libdeflate_zlib_compress_bound(c, static_cast<size_t>(in.size()));
    if (bound > size_t(std::numeric_limits<qsizetype>::max() / 2))
        return {};
    QByteArray out;
    try {
        out.resize(static_cast<qsizetype>(bound));
    } catch (...) {
        return {};
    }
    if (out.size() != static_cast<qsizetype>(bound))
        return {};
    const size_t produced =
        libdeflate_zlib_compress(c, in.constData(), static_cast<size_t>(in.size()), out.data(), bound);
    if (produced == 0)
        return {};
    out.truncate(static_cast<qsizetype>(produced));
    return out;
}

// Inflates `in` into exactly `size` bytes with libdeflate, checksum checked. False for anything else
// (a stream of another length, a damaged one, no memory): the caller then asks zlib, which gives the
// answer the callers rely on.
bool inflateExact(const QByteArray &in, int32_t size, QByteArray &out)
{
    libdeflate_decompressor *d = decompressor();
    if (!d)
        return false;
    out = platform::largeByteArray(static_cast<qsizetype>(size));
    if (out.size() != static_cast<qsizetype>(size))
        return false;
    return libdeflate_zlib_decompress(d, in.constData(), static_cast<size_t>(in.size()), out.data(),
                                      static_cast<size_t>(size), nullptr) == LIBDEFLATE_SUCCESS;
}
} // namespace

int CompressZIt::CompressData(QByteArray &TheData)
{
    m_originalSize = 0;
    m_compressedSize = 0;
    if (TheData.size() <= 1)
        return Z_OK;
    const qint64 m = TheData.size();
    if (m > std::numeric_limits<int32_t>::max())
        return Z_MEM_ERROR;
    m_originalSize = static_cast<int32_t>(m);
    if (QByteArray fast = deflateFast(TheData); !fast.isEmpty()) {
        m_compressedSize = static_cast<int32_t>(fast.size());
        TheData = std::move(fast);
        return Z_OK;
    }
    // Room for a stream that came out longer than its input: 1% plus a small header.
    const double room = std::nearbyint(double(m) * 0.01 + double(m) + 12.0);
    if (room > double(std::numeric_limits<qsizetype>::max() / 2))
        return Z_MEM_ERROR;
    QByteArray out;
    try {
        out.resize(static_cast<qsizetype>(room));
    } catch (...) {
        return Z_MEM_ERROR;
    }
    if (out.size() != static_cast<qsizetype>(room))
        return Z_MEM_ERROR;
    uLongf produced = static_cast<uLongf>(out.size());
    const int rc = compress(reinterpret_cast<Bytef *>(out.data()), &produced,
                            reinterpret_cast<const Bytef *>(TheData.constData()), static_cast<uLong>(m));
    if (rc != Z_OK)
        return rc;
    out.truncate(static_cast<qsizetype>(produced));
    m_compressedSize = static_cast<int32_t>(produced);
    TheData = std::move(out);
    return Z_OK;
}

int CompressZIt::DecompressData(QByteArray &TheData, int32_t OrigSize)
{
    m_originalSize = 0;
    m_compressedSize = 0;
    // No zlib stream is this short, and a size from a damaged file must not decide an allocation.
    if (TheData.size() <= 1 || !storedform::isSaneSize(OrigSize))
        return Z_DATA_ERROR;
    QByteArray out;
    // Nearly every stream holds exactly OrigSize bytes; anything else is left to zlib below.
    if (inflateExact(TheData, OrigSize, out)) {
        m_compressedSize = static_cast<int32_t>(TheData.size());
        m_originalSize = OrigSize;
        TheData = std::move(out);
        return Z_OK;
    }
    try {
        out.resize(static_cast<qsizetype>(OrigSize) + 1);
    } catch (...) {
        return Z_MEM_ERROR;
    }
    if (out.size() != static_cast<qsizetype>(OrigSize) + 1)
        return Z_MEM_ERROR;
    uLongf produced = static_cast<uLongf>(out.size());
    const int rc = uncompress(reinterpret_cast<Bytef *>(out.data()), &produced,
                              reinterpret_cast<const Bytef *>(TheData.constData()), static_cast<uLong>(TheData.size()));
    if (rc != Z_OK)
        return rc;
    m_compressedSize = static_cast<int32_t>(TheData.size());
    m_originalSize = static_cast<int32_t>(produced);
    out.truncate(static_cast<qsizetype>(produced));
    TheData = std::move(out);
    return Z_OK;
}

int CompressZIt::CompressString(QString &TheString)
{
    QByteArray bytes = platform::toAnsi(TheString);
    const int rc = CompressData(bytes);
    if (rc == Z_OK)
        TheString = QString::fromLatin1(bytes);
    return rc;
}

int CompressZIt::DecompressString(QString &TheString, int32_t OrigSize)
{
    for (const QChar c : TheString) {
        if (c.unicode() > 0xFF)
            return Z_DATA_ERROR;
    }
    QByteArray bytes = TheString.toLatin1();
    const int rc = DecompressData(bytes, OrigSize);
    if (rc == Z_OK)
        TheString = platform::fromAnsi(bytes);
    return rc;
}

QString CompressZIt::WinAPIError(int32_t lLastDLLError)
{
    char buffer[256] = {};
    // GNU strerror_r answers a pointer that may or may not be the buffer.
    const char *text = strerror_r(lLastDLLError, buffer, sizeof buffer);
    if (!text || std::strncmp(text, "Unknown error", 13) == 0)
        return QString();
    return QString::fromLocal8Bit(text).left(256);
}

void CompressZIt::About()
{
    storehooks::msgBox(
        QStringLiteral("CompressZIt: 书库内容压缩组件\r\nzlib %1").arg(QString::fromLatin1(zlibVersion())),
        storehooks::vbInformation, QStringLiteral("关于 CompressZIt"));
}
