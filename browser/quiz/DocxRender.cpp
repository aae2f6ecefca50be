/*
 * Turns a loaded DocxDocument into QTextDocument content. render clears the target and writes each
 * paragraph as a block, each text run with a character format built over the cursor's starting
 * format, and each picture run as an image resource decoded from the package. renderFile loads the
 * .docx, renders it into the pane's document and moves the cursor to the start, or empties the
 * pane when loading fails.
 */
#include "browser/quiz/DocxRender.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

namespace DocxRender {
namespace {
// A picture wider than this is shown scaled down, so a pane does not scroll sideways for it.
constexpr int kMaxPictureWidth = 640;
// Pictures are stored inside a package that is already capped; this bounds what one may decode to.
constexpr int kMaxPicturePixels = 40'000'000;

// Unset font and size fall back to base, but bold, italic and underline are always set, so a run's
// false overrides base; only a six-digit colour such as "1F4E79" is applied.
QTextCharFormat formatOf(const platform::DocxRun &run, const QTextCharFormat &base)
{
    QTextCharFormat f = base;
    if (!run.font.isEmpty())
        f.setFontFamilies({run.font});
    if (run.sizePt > 0)
        f.setFontPointSize(run.sizePt);
    f.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(run.italic);
    f.setFontUnderline(run.underline);
    if (run.color.size() == 6) {
        const QColor c(QLatin1Char('#') + run.color);
        if (c.isValid())
            f.setForeground(c);
    }
    return f;
}

void insertPicture(QTextCursor &cursor, const platform::DocxDocument &doc, const QString &part, QTextDocument *out)
{
    const QByteArray bytes = doc.part(part);
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // The size comes from the header before any decoding: 8000 by 6000 is 48 million pixels, over
    // the cap, and is skipped undecoded; the product is taken in qint64.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPicturePixels)
        return;
    const QImage img = reader.read();
    if (img.isNull())
        return;
    const QUrl url(QStringLiteral("docx-part:/") + part);
    out->addResource(QTextDocument::ImageResource, url, img);
    QTextImageFormat f;
    f.setName(url.toString());
    if (img.width() > kMaxPictureWidth) {
        // A 1280 by 960 picture is shown at 640 by 480.
        f.setWidth(kMaxPictureWidth);
        f.setHeight(double(img.height()) * kMaxPictureWidth / img.width());
    }
    cursor.insertImage(f);
}
} // namespace

void render(const platform::DocxDocument &doc, QTextDocument *out)
{
    out->clear();
    QTextCursor cursor(out);
    const QTextCharFormat base = cursor.charFormat();
    for (int i = 0; i < doc.paragraphCount(); ++i) {
        // The cleared document already holds one empty block, so only paragraphs after the first
        // need a new one.
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), base);
        for (const platform::DocxRun &run : doc.runs(i)) {
            if (!run.picturePart.isEmpty()) {
                insertPicture(cursor, doc, run.picturePart, out);
                continue;
            }
            QString text = run.text;
            // Line and page breaks inside a paragraph.
            text.replace(QLatin1Char('\v'), QChar::LineSeparator);
            text.replace(QLatin1Char('\f'), QChar::LineSeparator);
            text.remove(QLatin1Char('\r'));
            cursor.insertText(text, formatOf(run, base));
        }
    }
}

bool renderFile(const QString &path, QTextEdit *pane, QString *error)
{
    platform::DocxDocument doc;
    if (!doc.load(path, error)) {
        pane->clear();
        return false;
    }
    render(doc, pane->document());
    pane->moveCursor(QTextCursor::Start);
    return true;
}
} // namespace DocxRender
