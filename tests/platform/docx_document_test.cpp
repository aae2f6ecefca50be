/*
 * Checks how a DocxDocument reads a word-processing package and writes one back. It covers the
 * text a paragraph reports, formatting and pictures that survive a save and load, and paragraphs
 * copied between documents that keep their own pictures. It also checks that packages with
 * document type declarations, oversized or too many entries, bad XML or picture targets outside
 * the package are refused. Packages are built by hand in memory with libzip and documentXml, and
 * reload round-trips a document through toBytes and loadBytes.
 */
#include "platform/DocxDocument.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

using platform::DocxDocument;
using platform::DocxRun;

namespace {
// A 4 by 3 image of one colour, encoded as PNG. The tests compare a document's part against a
// fresh call with the same colour, so equal colours are expected to give equal bytes.
QByteArray pngBytes(QColor colour)
{
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// A package made by hand from (name, bytes) entries.
QByteArray makeZip(const QList<std::pair<QString, QByteArray>> &entries)
{
    // The package is built in an in-memory libzip buffer source, and errors are gathered in ze.
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t *za = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &ze);
    // An extra reference keeps the source alive after zip_close releases the archive, so the
    // finished bytes can be read back from it.
    zip_source_keep(src);
    // zip_source_buffer with freep 0 does not copy, so the entries' bytes must stay valid until
    // zip_close writes them.
    for (const auto &[name, bytes] : entries)
        zip_file_add(za, name.toUtf8().constData(), zip_source_buffer(za, bytes.constData(), bytes.size(), 0), 0);
    zip_close(za);
    QByteArray out;
    zip_source_open(src);
    // Seeking to the end gives the archive's size for the buffer; seeking back to the start lets
    // one read fetch it whole.
    zip_source_seek(src, 0, SEEK_END);
    out.resize(zip_source_tell(src));
    zip_source_seek(src, 0, SEEK_SET);
    zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&ze);
    return out;
}

// The prolog goes between the XML declaration and the root element, which is where a DOCTYPE can
// be slipped in.
QByteArray documentXml(const QByteArray &body, const QByteArray &prolog = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prolog +
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
           body + "</w:body></w:document>";
}

// Uses EXPECT, not ASSERT, so a failed round trip still returns an empty document and the caller's
// own checks report the rest.
DocxDocument reload(const DocxDocument &doc)
{
    QString err;
    const QByteArray bytes = doc.toBytes(&err);
    EXPECT_FALSE(bytes.isEmpty()) << err.toStdString();
    DocxDocument back;
    EXPECT_TRUE(back.loadBytes(bytes, &err)) << err.toStdString();
    return back;
}
} // namespace

TEST(DocxDocument, ParagraphTextsAsAWordProcessorReportsThem)
{
    // Tabs, line and page breaks inside runs; a table is one block with its paragraphs' texts.
    const QByteArray body =
        "<w:p><w:r><w:t>题目</w:t><w:tab/><w:t xml:space=\"preserve\"> A </w:t></w:r></w:p>"
        "<w:p/>"
        "<w:p><w:r><w:t>一</w:t><w:br/><w:t>二</w:t><w:br w:type=\"page\"/></w:r><w:r><w:instrText>X</w:instrText>"
        "<w:delText>Y</w:delText></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>答案：格</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>"
        "<w:sdt><w:sdtContent><w:p><w:r><w:t>控件内</w:t></w:r></w:p></w:sdtContent></w:sdt>"
        "<w:sectPr/>";
    DocxDocument doc;
    QString err;
    ASSERT_TRUE(doc.loadBytes(makeZip({{"word/document.xml", documentXml(body)}}), &err)) << err.toStdString();
    // Five blocks: three paragraphs, the table and the content control. sectPr does not count as a
    // block.
    ASSERT_EQ(doc.paragraphCount(), 5);
    // Each paragraph ends in \r, and a tab run reads as \t.
    EXPECT_EQ(doc.paragraphText(0), QStringLiteral("题目\t A \r"));
    EXPECT_EQ(doc.paragraphText(1), QStringLiteral("\r"));
    // A line break reads as \v and a page break as \f. The instrText and delText in the second run
    // add nothing.
    EXPECT_EQ(doc.paragraphText(2), QStringLiteral("一\v二\f\r"));
    EXPECT_TRUE(doc.isTable(3));
    EXPECT_FALSE(doc.isTable(0));
    // One \r for each cell paragraph: the first cell holds text, and the second is empty, giving
    // just \r.
    EXPECT_EQ(doc.paragraphText(3), QStringLiteral("答案：格\r\r"));
    // Paragraphs inside a content control are not lost: the control is one block.
    EXPECT_TRUE(doc.isTable(4));
    EXPECT_EQ(doc.paragraphText(4), QStringLiteral("控件内\r"));
    // An index past the last block gives an empty string.
    EXPECT_EQ(doc.paragraphText(9), QString());
}

TEST(DocxDocument, WrittenDocumentReadsBackWithFormattingAndPicture)
{
    DocxDocument doc;
    // The ampersand and angle brackets check that run text is escaped when written and restored
    // when read.
    DocxRun bold{QStringLiteral("粗体 & <标记>")};
    bold.bold = true;
    bold.font = QStringLiteral("楷体_GB2312");
    bold.sizePt = 12;
    // The tab and the \v inside the text must come back as a tab and a line break.
    DocxRun plain{QStringLiteral("\t普通\v第二行")};
    plain.italic = true;
    plain.underline = true;
    plain.color = QStringLiteral("FF0000");
    doc.appendParagraph({bold, plain});
    const QByteArray png = pngBytes(Qt::red);
    doc.appendPicture(png, QStringLiteral("png"), 4, 3);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.docx"));
    QString err;
    ASSERT_TRUE(doc.save(path, &err)) << err.toStdString();
    DocxDocument back;
    ASSERT_TRUE(back.load(path, &err)) << err.toStdString();
    ASSERT_EQ(back.paragraphCount(), 2);
    EXPECT_EQ(back.paragraphText(0), QStringLiteral("粗体 & <标记>\t普通\v第二行\r"));
    const QList<DocxRun> runs = back.runs(0);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_TRUE(runs[0].bold);
    EXPECT_EQ(runs[0].font, QStringLiteral("楷体_GB2312"));
    EXPECT_EQ(runs[0].sizePt, 12);
    EXPECT_FALSE(runs[0].italic);
    EXPECT_TRUE(runs[1].italic && runs[1].underline && !runs[1].bold);
    EXPECT_EQ(runs[1].color, QStringLiteral("FF0000"));
    // A picture paragraph reads as "/" followed by the paragraph end.
    EXPECT_EQ(back.paragraphText(1), QStringLiteral("/\r"));
    const QList<DocxRun> pic = back.runs(1);
    ASSERT_EQ(pic.size(), 1);
    ASSERT_FALSE(pic[0].picturePart.isEmpty());
    EXPECT_EQ(back.part(pic[0].picturePart), png);
}

TEST(DocxDocument, CarriedParagraphsKeepFormattingAndTheirOwnPictures)
{
    // Two sources whose pictures share a relationship id and a part name: each carried paragraph must
    // still show its own picture.
    DocxDocument a, b;
    DocxRun r{QStringLiteral("甲")};
    r.bold = true;
    a.appendParagraph({r});
    a.appendPicture(pngBytes(Qt::red), QStringLiteral("png"), 4, 3);
    b.appendPicture(pngBytes(Qt::blue), QStringLiteral("png"), 4, 3);
    // Reloaded so that each source carries parts and relationship ids as a loaded package does.
    // Each holds one picture, so their ids and part names collide.
    const DocxDocument sa = reload(a), sb = reload(b);

    DocxDocument target;
    target.appendParagraph({DocxRun{QStringLiteral("标题")}});
    target.appendParagraph(sa, 0);
    target.appendParagraph(sa, 1);
    target.appendParagraph(sb, 0);
    // Only the bytes of this third picture are checked; it may or may not share p1's part.
    target.appendParagraph(sa, 1); // the same picture twice
    const DocxDocument t = reload(target);
    ASSERT_EQ(t.paragraphCount(), 5);
    EXPECT_EQ(t.paragraphText(1), QStringLiteral("甲\r"));
    EXPECT_TRUE(t.runs(1).value(0).bold);
    const QString p1 = t.runs(2).value(0).picturePart, p2 = t.runs(3).value(0).picturePart,
                  p3 = t.runs(4).value(0).picturePart;
    EXPECT_NE(p1, p2);
    EXPECT_EQ(t.part(p1), pngBytes(Qt::red));
    EXPECT_EQ(t.part(p2), pngBytes(Qt::blue));
    EXPECT_EQ(t.part(p3), pngBytes(Qt::red));
}

TEST(DocxDocument, ForeignNamespacesAndExternalLinksTravelSafely)
{
    // A source that names its main namespace with another prefix, and links a picture from outside.
    const QByteArray doc =
        "<?xml version=\"1.0\"?><x:document xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:q=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><x:body>"
        "<x:p><x:r><x:rPr><x:b/></x:rPr><x:t>外</x:t></x:r><x:r><x:drawing><a:blip q:link=\"rId9\"/></x:drawing>"
        "</x:r></x:p></x:body></x:document>";
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"http://example.invalid/x.png\" TargetMode=\"External\"/></Relationships>";
    DocxDocument src;
    QString err;
    ASSERT_TRUE(src.loadBytes(makeZip({{"word/document.xml", doc}, {"word/_rels/document.xml.rels", rels}}), &err))
        << err.toStdString();
    DocxDocument target;
    target.appendParagraph(src, 0);
    const QByteArray bytes = target.toBytes(&err);
    // The external target must not reach the written package.
    EXPECT_FALSE(bytes.contains("example.invalid"));
    DocxDocument back;
    ASSERT_TRUE(back.loadBytes(bytes, &err)) << err.toStdString();
    // The linked picture still reads as "/" in the text, and the bold run under the foreign prefix
    // stays bold.
    EXPECT_EQ(back.paragraphText(0), QStringLiteral("外/\r"));
    EXPECT_TRUE(back.runs(0).value(0).bold);
}

TEST(DocxDocument, RefusesWhatIsNotASafeWordPackage)
{
    const QByteArray ok = documentXml("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
    const QByteArray doctype =
        documentXml("<w:p><w:r><w:t>&e;</w:t></w:r></w:p>", "<!DOCTYPE w:document [<!ENTITY e \"xxxxxxxxxxxxxxxx\">]>");
    // A highly compressible entry whose unpacked size is over the cap.
    const QByteArray bomb(DocxDocument::kMaxEntrySize + 1, ' ');
    QList<std::pair<QString, QByteArray>> many;
    // kMaxEntries plus one empty entries, with the document added after them, makes the count too
    // many.
    for (int i = 0; i <= DocxDocument::kMaxEntries; ++i)
        many.append({QStringLiteral("f%1").arg(i), QByteArray()});
    many.append({"word/document.xml", ok});
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"not a zip", QByteArray("plain text, not a package")},
        {"zip without document", makeZip({{"word/other.xml", ok}})},
        {"DTD with entity", makeZip({{"word/document.xml", doctype}})},
        {"DTD in relationships", makeZip({{"word/document.xml", ok},
                                          {"word/_rels/document.xml.rels", "<?xml version=\"1.0\"?><!DOCTYPE x>"
                                                                           "<Relationships/>"}})},
        {"unpacks too large", makeZip({{"word/document.xml", ok}, {"word/media/big.bin", bomb}})},
        {"too many entries", makeZip(many)},
        {"malformed xml", makeZip({{"word/document.xml", "<w:document><w:body><w:p>"}})},
    };
    for (const auto &c : cases) {
        DocxDocument doc;
        QString err;
        // Each refusal must give a reason and leave the document without paragraphs.
        EXPECT_FALSE(doc.loadBytes(c.bytes, &err)) << c.what;
        EXPECT_FALSE(err.isEmpty()) << c.what;
        EXPECT_EQ(doc.paragraphCount(), 0) << c.what;
    }
    DocxDocument good;
    EXPECT_TRUE(good.loadBytes(makeZip({{"word/document.xml", ok}})));
    EXPECT_TRUE(DocxDocument::looksLikeDocx(makeZip({{"word/document.xml", ok}})));
    EXPECT_FALSE(DocxDocument::looksLikeDocx(makeZip({{"word/other.xml", ok}})));
    // Four bytes that are not a zip package are rejected without a document entry being looked
    // for.
    EXPECT_FALSE(DocxDocument::looksLikeDocx(QByteArray("\xD0\xCF\x11\xE0", 4)));
}

TEST(DocxDocument, PictureTargetOutsideThePackageIsNotRead)
{
    const QByteArray doc =
        documentXml("<w:p><w:r><w:drawing><a:blip xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                    "r:embed=\"rId1\"/></w:drawing></w:r></w:p>");
    // From word/, the target climbs two levels, above the package root. The package's root entry
    // secret.png must not be taken as the picture.
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"../../secret.png\"/></Relationships>";
    DocxDocument src;
    ASSERT_TRUE(src.loadBytes(
        makeZip({{"word/document.xml", doc}, {"word/_rels/document.xml.rels", rels}, {"secret.png", "x"}})));
    EXPECT_TRUE(src.runs(0).value(0).picturePart.isEmpty());
}
