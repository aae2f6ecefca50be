#pragma once
// Question documents for the tests, written with our own engine: one paragraph per text, a text "[pic:R]"
// or "[pic:B]" becomes a small red or blue picture, a leading "**" makes the paragraph bold.
#include "platform/DocxDocument.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

namespace questionfixture {
inline QByteArray png(QColor colour)
{
    QImage img(5, 4, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

inline platform::DocxDocument make(const QStringList &paragraphs)
{
    platform::DocxDocument doc;
    for (const QString &p : paragraphs) {
        if (p == QLatin1String("[pic:R]") || p == QLatin1String("[pic:B]")) {
            doc.appendPicture(png(p.endsWith(QLatin1String("R]")) ? Qt::red : Qt::blue), QStringLiteral("png"), 5, 4);
            continue;
        }
        platform::DocxRun run{p.startsWith(QLatin1String("**")) ? p.mid(2) : p};
        run.bold = p.startsWith(QLatin1String("**"));
        doc.appendParagraph({run});
    }
    return doc;
}

inline void write(const QString &path, const QStringList &paragraphs)
{
    QString err;
    ASSERT_TRUE(make(paragraphs).save(path, &err)) << err.toStdString();
}

// A small package whose main part holds one paragraph of `runs` tiny runs (three elements each): what a
// question document never holds, built to cost memory and time in whatever reads it.
inline QByteArray manyRuns(int runs)
{
    platform::DocxDocument doc;
    doc.appendParagraph({platform::DocxRun{QStringLiteral("题目")}});
    doc.appendParagraph(QList<platform::DocxRun>(runs, platform::DocxRun{QStringLiteral("x")}));
    QString err;
    QByteArray bytes = doc.toBytes(&err);
    EXPECT_FALSE(bytes.isEmpty()) << err.toStdString();
    return bytes;
}

// Paragraph texts of a .docx file without their paragraph marks; {"<unreadable>"} when it does not load.
inline QStringList texts(const QString &path)
{
    platform::DocxDocument doc;
    if (!doc.load(path))
        return {QStringLiteral("<unreadable>")};
    QStringList out;
    for (int i = 0; i < doc.paragraphCount(); ++i)
        out << doc.paragraphText(i).chopped(1);
    return out;
}
} // namespace questionfixture
