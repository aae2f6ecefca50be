#pragma once
// The ANSI code page of the libraries and settings files: code page 936, widened to GB18030.
//
// Every character that code page 936 writes gets its cp936 bytes (the euro sign is the single byte 0x80);
// any other character gets its GB18030 four-byte form, so nothing turns into "?". A byte that decodes as
// neither becomes the lone surrogate U+DC00 + byte, which toAnsi writes back as that byte: a text that is
// only read and written back keeps every byte.
#include <QByteArray>
#include <QString>

namespace platform {
QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &bytes);
QString fromAnsi(const char *data, qsizetype size);
} // namespace platform
